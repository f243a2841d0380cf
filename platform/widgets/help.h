#pragma once

// The help layer. The program names its help file once (setHelpFile("Brindle.hlp")) and then
// asks for the contents or for a topic by context number. The layer finds the document the
// file stands for: the same name with ".html" for its extension, beside the program in the build
// folder ("bin/Brindle.html") or in the installed data folder relative to it
// ("bin/../share/brindle/Brindle.html"), and shows it in one help window, reused by later
// requests. A topic is the document's anchor "context-N". A missing document or topic is
// reported in that window; the program itself shows nothing. The help window never keeps the
// program running: closing the program's own window ends it, help open or not.

#include <QString>

class QTextBrowser;

namespace platform {

// The help file's name, given without a folder.
void setHelpFile(const QString &name);
QString helpFile();

// The document for the help file: beside the program when it is there, else in the data folder.
QString helpDocumentPath();

// Shows the help window at the document's contents, or at the topic for `context`.
void showHelpContents();
void showHelpContext(int context);

// The browser of the help window, or null before the first request.
QTextBrowser *helpBrowser();

} // namespace platform
