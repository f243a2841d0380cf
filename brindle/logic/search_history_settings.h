#pragma once

// The Find field's pattern history and the recent searches in the per-user registry, each in a
// key of its own beside the settings section: a Count value, then Pattern1... or Search1...,
// newest first.

#include "brindle/logic/saved_search.h"
#include "brindle/logic/settings_store.h"

namespace brindle {

extern const QString PatternHistorySection; // "PatternHistory"
extern const QString RecentSearchesSection; // "RecentSearches"

// Read from readers of those sections. A value that does not read costs only itself: the reader
// counts its failure and the list goes on without it.
QStringList readPatternHistory(SettingsReader &reader);
QList<SavedSearch> readRecentSearches(SettingsReader &reader);

// Written into those sections; an empty list only into a section the registry has already.
void writePatternHistory(SettingsWriter &writer, const QStringList &history);
void writeRecentSearches(SettingsWriter &writer, const QList<SavedSearch> &searches);

} // namespace brindle
