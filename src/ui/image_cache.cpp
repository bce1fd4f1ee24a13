#include "ui/image_cache.h"

#include <qdrawutil.h>

#include <QImageReader>
#include <QPainter>

#include "log/log.h"
#include "ui/resources.h"

namespace pelmora::ui {

ImageCache& ImageCache::Instance() {
  static ImageCache cache;
  return cache;
}

QPixmap ImageCache::Get(const std::string& file) {
  auto it = images_.find(file);
  if (it != images_.end()) return it->second;
  QPixmap pix;
  std::string path = ResolveImageFile(file);
  // Read through QImageReader: QPixmap::load keeps its own process-wide copy
  // keyed by file time, which would hide a picture rewritten within a second.
  QImage image;
  if (!path.empty()) image = QImageReader(QString::fromStdString(path)).read();
  if (!image.isNull()) pix = QPixmap::fromImage(image);
  if (pix.isNull()) {
    log::Warning("ui: image %s not found or unreadable", file.c_str());
  }
  // A missing picture is remembered as null so that it is not looked for on
  // every paint; Remove() makes the next use look again.
  images_[file] = pix;
  return pix;
}

void ImageCache::Remove(const std::string& file) { images_.erase(file); }
bool ImageCache::Contains(const std::string& file) const { return images_.count(file) != 0; }
void ImageCache::Clear() { images_.clear(); }

static QRect ToRect(const Edges& e) { return QRect(e.left, e.top, e.Width(), e.Height()); }

bool DrawImage(QPainter& painter, const QRect& rect, const ImageSpec& spec) {
  if (spec.Empty()) return false;
  QPixmap pix = ImageCache::Instance().Get(spec.file);
  if (pix.isNull()) return false;
  QRect source = spec.source ? ToRect(*spec.source) : pix.rect();
  source = source.intersected(pix.rect());
  if (source.isEmpty()) return false;
  QRect target = rect;
  if (spec.dest) target = ToRect(*spec.dest).translated(rect.topLeft());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (spec.fade < 255) painter.setOpacity(painter.opacity() * spec.fade / 255.0);
  if (spec.corner) {
    QMargins m(spec.corner->left, spec.corner->top, spec.corner->right, spec.corner->bottom);
    qDrawBorderPixmap(&painter, target, m, pix, source, m);
  } else {
    painter.drawPixmap(target, pix, source);
  }
  painter.restore();
  return true;
}

}  // namespace pelmora::ui
