// d3dx9mesh_local.h: declaration helpers shared by the mesh files. Platform layer (d3dx), private.
#pragma once

#include "platform/d3dx/d3dx9mesh.h"

// The first stream-0 element with this usage and usage index, or null.
const D3DVERTEXELEMENT9 *D3DXMESH_FindElement(const D3DVERTEXELEMENT9 *decl, BYTE usage, BYTE index);
// The FVF code whose declaration is exactly `decl`, or 0 when none is.
DWORD D3DXMESH_FvfFromDecl(const D3DVERTEXELEMENT9 *decl);
