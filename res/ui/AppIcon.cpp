#include "res/ui/AppIcon.h"

#include <QDir>
#include <QString>

namespace res {

QIcon AppIcon() {
    // One PNG per size, named by its size in pixels.
    QIcon icon;
    const QDir dir(QStringLiteral(":/kalvora/icons"));
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const int size = name.section('.', 0, 0).toInt();
        if (size > 0)
            icon.addFile(dir.filePath(name), QSize(size, size));
    }
    return icon;
}

}  // namespace res
