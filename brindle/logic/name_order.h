#pragma once

#include <QByteArrayView>
#include <QCollator>

#include <functional>
#include <vector>

namespace brindle {

// A row's caption as the name sort reads it: the bytes of its path in one or two pieces (its
// folder, ending in '/', and its name), each shown as platform::displayPath shows it.
struct CaptionBytes {
    QByteArrayView folder;
    QByteArrayView name;
};

// The order of `count` rows by their captions as `collator` compares them, descending or not:
// result[i] is the row that goes to position i. Captions that collate level keep their rows'
// present order, in either direction. Each caption's sort key is made once (see NameCollation),
// and the keys are made and sorted in parts on worker threads, which are done when this returns.
// `captionOf` is called from several threads at once.
std::vector<int> orderByCaptions(int count, bool descending, const QCollator &collator,
                                 const std::function<CaptionBytes(int)> &captionOf);

} // namespace brindle
