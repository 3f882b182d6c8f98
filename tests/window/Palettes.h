/*
 * Supplies a light and a dark palette for window tests. The light one comes from the application's
 * style, so a QApplication should exist first; the dark one derives most of its background shades
 * from a single colour.
 */
#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>

// The palettes the window is tried under: the style's own light one, and a dark one as a dark
// desktop theme gives it, with `window` behind the controls.
inline QPalette LightPalette() { return QApplication::style()->standardPalette(); }

inline QPalette DarkPalette(const QColor& window = QColor(45, 45, 45)) {
  const QColor text(238, 238, 238);
  const QColor disabled(127, 127, 127);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  // The factors are percentages of brightness: darker(130) divides by 1.3, so 45 becomes about 34,
  // and lighter(110) gives about 49. A pure black `window` stays black under both.
  palette.setColor(QPalette::Base, window.darker(130));
  palette.setColor(QPalette::AlternateBase, window.lighter(110));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window.lighter(115));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Light, window.lighter(160));
  palette.setColor(QPalette::Midlight, window.lighter(130));
  palette.setColor(QPalette::Mid, window.darker(120));
  palette.setColor(QPalette::Dark, window.darker(160));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, window.lighter(130));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabled);
  palette.setColor(QPalette::Link, QColor(120, 170, 255));
  // setColor without a group sets all groups, so the disabled colours must come after the general
  // ones or be overwritten.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabled);
  return palette;
}
