#pragma once
// The one QApplication of a widget test process, created on first use (after
// the shared test main has chosen the offscreen platform).

#include <QApplication>
#include <QImage>
#include <QWidget>

QApplication& TestApp();

// Shows the widget offscreen at a size and renders it.
QImage Render(QWidget& widget, QSize size);
