#pragma once

// The More Criteria settings in the per-user registry: a key of their own beside the settings
// section, each criterion a text value.

#include "brindle/logic/search_criteria.h"
#include "brindle/logic/settings_store.h"

namespace brindle {

extern const QString CriteriaSection; // "Criteria"

// Reads the criteria from a reader of CriteriaSection. A value that does not read costs only
// itself: it keeps its default and the reader counts its failure.
SearchCriteria readCriteria(SettingsReader &reader);

// Writes every criterion into CriteriaSection (the writer's section after this is that one);
// with no criterion active, only into a CriteriaSection the registry has already.
void writeCriteria(SettingsWriter &writer, const SearchCriteria &criteria);

} // namespace brindle
