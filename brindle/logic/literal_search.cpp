#include "brindle/logic/literal_search.h"

#include <cstring>
#include <string_view>

namespace brindle {

namespace {

// How common a byte is in text and source code, from 0 (a byte not named here: capitals, most
// punctuation, every byte of a multi-byte character) up: roughly the order of English letters
// by frequency, with the blanks and the punctuation of code among them.
int commonness(char byte)
{
    static constexpr std::string_view Rarest = "zqjx2{}1'*0:-/\";)(=kv_,.bywgpf\n\tmucdlhrsnioate ";
    const std::size_t at = Rarest.find(byte);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

// The stops after which memchr gives way when fewer than this many bytes lie between them.
constexpr qsizetype GraceStops = 16;
constexpr qsizetype BytesPerStop = 32;

} // namespace

LiteralSearch::LiteralSearch(QByteArray needle) : m_needle(std::move(needle)), m_rare(0)
{
    for (qsizetype i = 1; i < m_needle.size(); ++i) {
        if (commonness(m_needle[i]) < commonness(m_needle[m_rare]))
            m_rare = i;
    }
}

qsizetype LiteralSearch::find(const char *text, qsizetype length) const
{
    const qsizetype size = m_needle.size();
    if (size == 0)
        return 0;
    if (length < size)
        return -1;
    const char *const needle = m_needle.constData();
    // Where the rare byte of a match at the last possible start is.
    const char *const last = text + (length - size) + m_rare;
    qsizetype stops = 0;
    for (const char *from = text + m_rare; from <= last;) {
        const void *hit = std::memchr(from, needle[m_rare], std::size_t(last - from + 1));
        if (!hit)
            return -1;
        const char *const start = static_cast<const char *>(hit) - m_rare;
        if (std::memcmp(start, needle, std::size_t(size)) == 0)
            return start - text;
        from = static_cast<const char *>(hit) + 1;
        if (++stops > GraceStops && stops * BytesPerStop > from - text) {
            const qsizetype rest = start + 1 - text;
            const void *at = ::memmem(start + 1, std::size_t(length - rest), needle, std::size_t(size));
            return at ? static_cast<const char *>(at) - text : -1;
        }
    }
    return -1;
}

} // namespace brindle
