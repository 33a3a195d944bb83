#pragma once
// The background-colour rewrite of a left-menu button's style sheet: the one
// way a menu button's colour changes (selection and hover animation alike).
#include <QColor>
#include <QString>

namespace menu_style {

// S with every occurrence of its last "background-color...;" declaration
// replaced by "background-color: <#rrggbb of c>;". A sheet without a
// declaration closed by ";" comes back unchanged.
QString rewrite_background_color(const QString& S, const QColor& c);

}  // namespace menu_style
