#pragma once
// The user guide shown on page guide: one bilingual rich-text document
// (Traditional Chinese first, then English) and the style of its text box.
#include <QString>

namespace guide_document {
QString html();
QString style_sheet();
}  // namespace guide_document
