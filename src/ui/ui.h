#pragma once
// The skin layer: windows built from XML skins, controls found by name,
// notifications, window messages, menus, the tray icon and layout files.
// See docs/skins.md for the skin dialect.

#include "ui/anim_layout.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/control_factory.h"
#include "ui/edit.h"
#include "ui/image_cache.h"
#include "ui/label.h"
#include "ui/layout_file.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/message.h"
#include "ui/messages.h"
#include "ui/notify.h"
#include "ui/resources.h"
#include "ui/screenshot.h"
#include "ui/skin_loader.h"
#include "ui/slider.h"
#include "ui/text_source.h"
#include "ui/tray_icon.h"
#include "ui/tree_view.h"
#include "ui/window.h"
