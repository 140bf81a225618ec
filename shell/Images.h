#pragma once
// The program's pictures from its resources (shell/images, drawn by
// draw_images.py): the list images (the task bar
// uses the same ones), the folder windows' icons and the program icon.
#include "controls/ImageList.h"
#include "frame/ChildIdentity.h"

#include <QIcon>

#include <cstdint>

// Filled on first use; lives for the run.
TImageList& ListImages();
QIcon ListIcon(int index);
QIcon WindowIconOf(TWindowIcon icon);
QIcon ProgramIcon();

// The style's pictures this program draws itself.
enum class TStylePicture : uint8_t { TitleClose, TitleMax, TitleMin, TitleNormal, ToolBarMore };
QIcon StylePicture(TStylePicture picture);
