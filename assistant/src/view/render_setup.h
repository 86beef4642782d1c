#pragma once

// How Qt Quick draws the program's windows, partly set in the environment: called while the
// process has one thread, before the application object is made.
//
// Under OpenGL (Mesa's llvmpipe on the machines without a GPU) every distinct shader is compiled
// by LLVM once per GL context, and each window of the threaded render loop has its own context,
// render thread and per-thread font engines (the CJK font files mapped once more). Here all
// windows draw on the GUI thread with one context, and their surfaces carry no depth or stencil
// buffer: the windows clip with axis-aligned rectangles only, and without a depth buffer the scene
// graph draws its items back to front, which gives the same pixels. Every surface has an alpha
// channel, so that all windows share the one visual the context can be made current on. The
// texture the small pictures share is kept to 512 by 512, and the glyph caches grow from a copy in
// memory instead of through a shader program of their own.
void ChooseRenderSetup();

// False when Qt Quick's software backend draws the windows.
bool QuickDrawsWithOpenGL();
