#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

namespace brindle {

// A spin: a pair of up and down arrows over a position that the up arrow raises and the down
// arrow lowers by one, within a range and without wrapping. A press reports itself by the arrow
// pressed only when it moves the position; at the bound in its direction it reports nothing.
// Holding an arrow repeats it; the Up and Down keys press the arrows while it has the focus.
class UpDown : public QWidget {
    Q_OBJECT

public:
    enum class Button { Up, Down };

    explicit UpDown(QWidget *parent = nullptr);

    int position() const { return m_position; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Sets the bounds and puts the position inside them; reports nothing.
    void setRange(int minimum, int maximum);

    // One press of an arrow.
    void press(Button button);

    // The area of an arrow inside the widget.
    QRect buttonRect(Button button) const;

    QSize sizeHint() const override;

signals:
    void clicked(brindle::UpDown::Button button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void repeat();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    std::optional<Button> m_held;
    QTimer m_repeatTimer;
};

} // namespace brindle
