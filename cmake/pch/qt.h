// The standard and Qt headers most widget code includes, compiled once per
// build for every widget target of app/ and tests/ that does not link
// GoogleTest (cmake/KorvinPch.cmake).  Only standard and Qt headers: what
// a file includes itself stays in the file.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "cmake/pch/std.h"
