#pragma once
// The program's icon, rendered from res/icons/kalvora.svg at build time and
// built into the program, so it needs neither the icon theme nor Qt's SVG
// plugin at run time.

#include <QIcon>

namespace res {

QIcon AppIcon();

}  // namespace res
