/*
 * Picks a picture format from the output path and renders a caller's drawing in it. WritePicture
 * runs the same callback on an SVG generator or a raster image and collects the encoded bytes in
 * memory; the file is created only afterwards, so a failed encoding leaves the path untouched.
 */
#include "tools/cli/PictureOutput.h"

#include "base/FileIO.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cctype>

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "out.d/plot" has no extension, while
    // "out.d/Plot.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool PictureFormatOf(const std::string& path, PictureFormat& format, std::string& error) {
    const std::string ext = LowerExtension(path);
    // An existing path that is no regular file, such as /dev/null, needs no extension and gets
    // PNG; the known extensions are tried first.
    if (ext == ".png")
        format = PictureFormat::Png;
    else if (ext == ".jpg" || ext == ".jpeg")
        format = PictureFormat::Jpeg;
    else if (ext == ".svg")
        format = PictureFormat::Svg;
    else if (fileio::Exists(path) && !fileio::IsRegularFile(path))
        format = PictureFormat::Png;
    else {
        error = "the output's name must end in .png, .jpg, .jpeg or .svg (the picture's format), not '" + path + "'";
        return false;
    }
    return true;
}

bool WritePicture(const std::string& path, PictureFormat format, QSize size, const QString& title,
                  const std::function<void(QPainter&, const QRect&)>& draw, const char* tempPrefix,
                  std::string& error) {
    const QRect rect(QPoint(0, 0), size);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == PictureFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(rect);
        svg.setTitle(title);
        // Declared after the generator, so it is destroyed first and ends the painting while the
        // generator and its buffer still exist.
        QPainter p(&svg);
        draw(p, rect);
    } else {
        QImage image(size, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so whatever the callback leaves unpainted would
        // otherwise be garbage.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter p(&image);
            draw(p, rect);
        }
        if (!image.save(&buffer, format == PictureFormat::Png ? "PNG" : "JPEG")) {
            error = "cannot encode the picture";
            return false;
        }
    }
    buffer.close();
    fileio::AtomicFile file(tempPrefix);
    // The chain stops at the first failure, so Commit is reached only after a complete write.
    return file.Create(path, &error) && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), &error) &&
           file.Commit(&error);
}
