#pragma once
// Pictures used by skins, loaded once and shared. Layout files remove a
// picture before they set a new one of the same name, so that a per-model
// picture is read again from disk.

#include <QPixmap>
#include <map>
#include <string>

#include "ui/attribute.h"

class QPainter;
class QRect;

namespace pelmora::ui {

class ImageCache {
 public:
  static ImageCache& Instance();

  // A null pixmap when the file cannot be found or read (logged once).
  QPixmap Get(const std::string& file);
  void Remove(const std::string& file);
  bool Contains(const std::string& file) const;
  void Clear();

 private:
  std::map<std::string, QPixmap> images_;
};

// Draws the image's source part into rect (or its dest part of rect), with
// nine-slice corners and fade when the spec has them. False when nothing
// could be drawn.
bool DrawImage(QPainter& painter, const QRect& rect, const ImageSpec& spec);

}  // namespace pelmora::ui
