#pragma once
// The picture a drawing command writes: its format named by the output's
// extension, drawn once and written whole or not at all.

#include <QRect>

#include <functional>
#include <string>

class QPainter;

enum class PictureFormat { Png, Jpeg, Svg };

// The format of ".png", ".jpg"/".jpeg" or ".svg" (in any case); false with the
// usage error's text, which names the formats, for any other name. An output
// that exists and is no regular file (a device node, a FIFO, a folder) passes
// as PNG: writing it is refused with the atomic file's own reason.
bool PictureFormatOf(const std::string& path, PictureFormat& format, std::string& error);

// Draws the picture at `size` with `draw` into `format` and writes it to `path`
// through a temporary file starting with `tempPrefix`; false with the reason.
bool WritePicture(const std::string& path, PictureFormat format, QSize size, const QString& title,
                  const std::function<void(QPainter&, const QRect&)>& draw, const char* tempPrefix,
                  std::string& error);
