#include "brindle/logic/name_order.h"

#include "brindle/logic/name_collation.h"
#include "brindle/logic/parallel_parts.h"
#include "platform/fs/paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace brindle {

namespace {

// Below this many rows one thread does a step: starting more would cost more than it saves.
constexpr qsizetype RowsPerPart = 20'000;
// A row placed among the plain ones costs a binary search of collator comparisons; where more
// than this share of the rows needs it, every row is keyed by ICU instead.
constexpr int PlacedShare = 16;
constexpr qsizetype PlacedPerPart = 500;
// How many rows ahead the bytes of a caption are fetched while keys are made.
constexpr int ReadAhead = 16;
// Items sampled for each bucket of the sort: the more, the more even the buckets.
constexpr std::size_t SamplesPerBucket = 256;

struct Key {
    const uchar *bytes;
    std::size_t size;
};

// A row in a sort, in 32 bytes: the 16 bytes of its key after the beginning that all keys
// share, as two numbers that order as they do (missing bytes count as zeros, below any), and the
// key, for rows whose numbers tie.
struct Item {
    quint64 head[2];
    const uchar *key;
    quint32 size;
    int row;
};

// Items in memory that is not written before the items are put in, so that each thread that
// puts them finds its own part of it (zeroing it first would be a pass of one thread).
struct Run {
    std::unique_ptr<Item[]> items;
    std::size_t size = 0;

    explicit Run(std::size_t count = 0) : items(std::make_unique_for_overwrite<Item[]>(count)), size(count) {}
    Item *begin() const { return items.get(); }
    Item *end() const { return items.get() + size; }
    const Item &operator[](std::size_t at) const { return items[at]; }
};

QString captionText(const CaptionBytes &caption)
{
    return platform::displayPath(caption.folder.toByteArray()) + platform::displayPath(caption.name.toByteArray());
}

std::size_t commonLength(const Key &a, const Key &b)
{
    const std::size_t size = std::min(a.size, b.size);
    return std::size_t(std::mismatch(a.bytes, a.bytes + size, b.bytes).first - a.bytes);
}

quint64 headOf(const Key &key, std::size_t from)
{
    quint64 head = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        head = head << 8 | (i < key.size ? key.bytes[i] : 0);
    return head;
}

int compareFrom(const Key &a, const Key &b, std::size_t from)
{
    const std::size_t sizeA = a.size > from ? a.size - from : 0, sizeB = b.size > from ? b.size - from : 0;
    if (const std::size_t common = std::min(sizeA, sizeB); common > 0) {
        if (const int c = std::memcmp(a.bytes + from, b.bytes + from, common); c != 0)
            return c;
    }
    return (sizeA > sizeB) - (sizeA < sizeB);
}

// Sorts the items of `parts` (a part a thread) into one run, as a sample sort: items picked
// evenly from all parts and sorted give a bound between each two of as many buckets as there are
// parts; each part's items go to their buckets, each bucket's place in the run known from the
// counts; then each bucket is sorted by a thread of its own. The items cross memory once, where
// merging the sorted parts pairwise would take them across once a round.
template <typename Less>
Run sortParts(const std::vector<Run> &parts, const Less &less)
{
    const std::size_t buckets = parts.size();
    std::size_t total = 0;
    for (const Run &part : parts)
        total += part.size;
    Run sorted(total);
    if (total == 0)
        return sorted;
    std::vector<Item> bounds;
    if (buckets > 1) {
        std::vector<Item> sample;
        const std::size_t step = std::max<std::size_t>(1, total / (buckets * SamplesPerBucket));
        std::size_t skip = 0;
        for (const Run &part : parts) {
            for (; skip < part.size; skip += step)
                sample.push_back(part[skip]);
            skip -= part.size;
        }
        std::sort(sample.begin(), sample.end(), less);
        for (std::size_t bucket = 1; bucket < buckets; ++bucket)
            bounds.push_back(sample[sample.size() * bucket / buckets]);
    }
    const auto bucketOf = [&](const Item &item) {
        return std::size_t(std::upper_bound(bounds.begin(), bounds.end(), item, less) - bounds.begin());
    };
    // counts[part][bucket], then where that part's items of that bucket start in `sorted`.
    std::vector<std::vector<std::size_t>> counts(parts.size(), std::vector<std::size_t>(buckets));
    std::vector<std::vector<quint16>> bucketsOf(parts.size());
    runParts(int(parts.size()), [&](int part) {
        std::vector<quint16> &of = bucketsOf[std::size_t(part)];
        std::vector<std::size_t> count(buckets); // apart from the other threads' until the end
        of.reserve(parts[std::size_t(part)].size);
        for (const Item &item : parts[std::size_t(part)]) {
            of.push_back(quint16(bucketOf(item)));
            ++count[of.back()];
        }
        counts[std::size_t(part)] = std::move(count);
    });
    std::vector<std::size_t> bucketStarts(buckets + 1);
    std::size_t at = 0;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        bucketStarts[bucket] = at;
        for (std::vector<std::size_t> &count : counts)
            at += std::exchange(count[bucket], at);
    }
    bucketStarts[buckets] = at;
    runParts(int(parts.size()), [&](int part) {
        std::vector<std::size_t> next = counts[std::size_t(part)];
        const std::vector<quint16> &of = bucketsOf[std::size_t(part)];
        std::size_t index = 0;
        for (const Item &item : parts[std::size_t(part)])
            sorted.begin()[next[of[index++]]++] = item;
    });
    runParts(int(buckets), [&](int bucket) {
        std::sort(sorted.begin() + bucketStarts[std::size_t(bucket)], sorted.begin() + bucketStarts[std::size_t(bucket) + 1],
                  less);
    });
    return sorted;
}

// Sorts the rows of `parts` (a part a thread) by their keys, level keys by row.
std::vector<int> sortByKeys(const std::vector<std::vector<int>> &parts, const std::vector<Key> &keyOf,
                            bool descending)
{
    const auto first = std::find_if(parts.begin(), parts.end(), [](const auto &rows) { return !rows.empty(); });
    if (first == parts.end())
        return {};
    // Keys share a long beginning (the searched folder): the numbers that most comparisons
    // need start after it.
    const Key &reference = keyOf[std::size_t(first->front())];
    std::vector<std::size_t> shared(parts.size(), reference.size);
    runParts(int(parts.size()), [&](int part) {
        std::size_t length = reference.size; // kept apart from the other threads' until the end
        for (const int row : parts[std::size_t(part)])
            length = std::min(length, commonLength(keyOf[std::size_t(row)], reference));
        shared[std::size_t(part)] = length;
    });
    const std::size_t from = *std::min_element(shared.begin(), shared.end());
    const auto less = [&](const Item &a, const Item &b) {
        if (a.head[0] != b.head[0])
            return (a.head[0] < b.head[0]) != descending;
        if (a.head[1] != b.head[1])
            return (a.head[1] < b.head[1]) != descending;
        if (const int c = compareFrom({a.key, a.size}, {b.key, b.size}, from + 16); c != 0)
            return (c < 0) != descending;
        return a.row < b.row;
    };
    std::vector<Run> runs;
    for (const std::vector<int> &rows : parts)
        runs.emplace_back(rows.size());
    runParts(int(parts.size()), [&](int part) {
        Item *item = runs[std::size_t(part)].begin();
        for (const int row : parts[std::size_t(part)]) {
            const Key &key = keyOf[std::size_t(row)];
            *item++ = {{headOf(key, from), headOf(key, from + 8)}, key.bytes, quint32(key.size), row};
        }
    });
    const Run sorted = sortParts(runs, less);
    std::vector<int> order;
    order.reserve(sorted.size);
    for (const Item &item : sorted)
        order.push_back(item.row);
    return order;
}

// Merges rows sorted by plain keys with rows sorted by ICU's, each of the latter placed by a
// binary search among the former with the collator's comparison.
std::vector<int> placeAmong(const std::vector<int> &plain, const std::vector<int> &others, bool descending,
                            const NameCollation &collation, const std::function<CaptionBytes(int)> &captionOf)
{
    std::vector<std::size_t> places(others.size());
    const int parts = partCount(qsizetype(others.size()), PlacedPerPart);
    runParts(parts, [&](int part) {
        NameCollation::Session session(collation);
        const auto [first, last] = partRange(qsizetype(others.size()), part, parts);
        for (auto placed = std::size_t(first); placed < std::size_t(last); ++placed) {
            const int row = others[placed];
            const QString caption = captionText(captionOf(row));
            const auto before = [&](int plainRow, int) {
                int c = session.compare(captionText(captionOf(plainRow)), caption);
                if (descending)
                    c = -c;
                return c < 0 || (c == 0 && plainRow < row);
            };
            places[placed] = std::size_t(std::lower_bound(plain.begin(), plain.end(), row, before) - plain.begin());
        }
    });
    std::vector<int> order;
    order.reserve(plain.size() + others.size());
    auto next = plain.begin();
    for (std::size_t placed = 0; placed < others.size(); ++placed) {
        const auto upTo = plain.begin() + std::ptrdiff_t(places[placed]);
        order.insert(order.end(), next, upTo);
        next = upTo;
        order.push_back(others[placed]);
    }
    order.insert(order.end(), next, plain.end());
    return order;
}

} // namespace

std::vector<int> orderByCaptions(int count, bool descending, const QCollator &collator,
                                 const std::function<CaptionBytes(int)> &captionOf)
{
    const NameCollation collation(collator);
    const int parts = partCount(count, RowsPerPart);
    std::vector<Key> keyOf(static_cast<std::size_t>(count));
    std::vector<std::vector<uchar>> stores(static_cast<std::size_t>(parts)); // a part's keys
    std::vector<std::vector<int>> plain(static_cast<std::size_t>(parts)), others(static_cast<std::size_t>(parts));
    const auto makeKeys = [&](bool plainKeys) {
        runParts(parts, [&](int part) {
            NameCollation::Session session(collation);
            const auto [first, last] = partRange(count, part, parts);
            std::vector<uchar> store;
            store.reserve(std::size_t(last - first) * 64); // a plain key of a 50-character path, say
            std::vector<std::size_t> starts;
            starts.reserve(std::size_t(last - first) + 1);
            // The rows of each kind are gathered apart from the other threads' until the end.
            std::vector<int> plainRows, otherRows;
            std::string text;
            for (auto row = int(first); row < int(last); ++row) {
                // The rows' bytes lie all over memory once the list is sorted by another column:
                // those a few rows on are asked for early, so that several are on their way at once.
                if (row + ReadAhead < int(last)) {
                    const CaptionBytes ahead = captionOf(row + ReadAhead);
                    __builtin_prefetch(ahead.folder.data());
                    __builtin_prefetch(ahead.name.data());
                }
                const CaptionBytes caption = captionOf(row);
                starts.push_back(store.size());
                if (plainKeys && platform::displaysAsIs(caption.folder) && platform::displaysAsIs(caption.name)) {
                    text.assign(caption.folder.data(), std::size_t(caption.folder.size()));
                    text.append(caption.name.data(), std::size_t(caption.name.size()));
                    collation.appendPlainKey(text, store);
                    plainRows.push_back(row);
                } else {
                    session.appendKey(captionText(caption), store);
                    otherRows.push_back(row);
                }
            }
            starts.push_back(store.size());
            // Where each key lies, now that the store has stopped growing.
            for (auto row = first; row < last; ++row) {
                const std::size_t start = starts[std::size_t(row - first)];
                keyOf[std::size_t(row)] = {store.data() + start, starts[std::size_t(row - first) + 1] - start};
            }
            stores[std::size_t(part)] = std::move(store);
            plain[std::size_t(part)] = std::move(plainRows);
            others[std::size_t(part)] = std::move(otherRows);
        });
    };
    makeKeys(collation.hasPlainKeys());
    qsizetype placed = 0;
    for (const std::vector<int> &rows : others)
        placed += qsizetype(rows.size());
    if (placed < count && placed * PlacedShare > count)
        makeKeys(false);

    const std::vector<int> byPlainKeys = sortByKeys(plain, keyOf, descending);
    const std::vector<int> byKeys = sortByKeys(others, keyOf, descending);
    if (byPlainKeys.empty() || byKeys.empty())
        return byPlainKeys.empty() ? byKeys : byPlainKeys;
    return placeAmong(byPlainKeys, byKeys, descending, collation, captionOf);
}

} // namespace brindle
