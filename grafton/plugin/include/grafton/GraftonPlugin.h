// The notation plug-in's entry points (found by the loader by name) and its
// resources under the module "PlugIns/Grafton".
#pragma once

extern "C" int GetPluginVersion();
// Registers the score view, the notation data of every notated kind and the
// two preference pages, installs the palette's drawing function and the
// note duration functions; returns how many records it registered (46).
extern "C" int InitPlugins();
// The strings, the view's menu, the context menus and the page buttons'
// pictures (once; InitPlugins does it).
void GraftonRegisterResources();
