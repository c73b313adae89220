// g_primitive.cpp: the 2D plane primitive and the fog states.
#include "gfx/g_primitive.h"

#include "gfx/gs_renderState.h"
#include "sys/dbg_console.h"

#include <cstring>

// Builds, draws and releases a flat grid of textured quads in Direct3D buffers, and sets the
// device's fog states. RestoreDeviceObjects drops the old buffers, stores the grid size and makes
// both buffers, calling FillBuffers for the vertices. FillBuffers divides by that stored size, so
// it can resize the plane later without touching the indices. Render draws only when both buffers
// and the device exist.
int G_CPrim2dPlane::RestoreDeviceObjects(int columns, int rows)
{
	InvalidateDeviceObjects();
	m_columns = columns;
	m_rows = rows;
	// A grid that indexes past 16 bits, or has no cell, cannot be made.
	if (columns <= 0 || rows <= 0 || (int64_t)(columns + 1) * (rows + 1) > 0x10000) {
		m_vertexCount = m_indexCount = 0;
		return E_FAIL;
	}
	// A 2 x 3 grid has 3 * 4 = 12 vertices and 2 * 3 * 6 = 36 indices. The largest vertex count
	// let through, 65536, has 65535 as its last index, which just fits a WORD.
	m_vertexCount = (uint32_t)((columns + 1) * (rows + 1));
	m_indexCount = (uint32_t)(columns * rows * 6);
	IDirect3DDevice9 *dev = G_Device();
	if (!dev || FAILED(dev->CreateVertexBuffer(m_vertexCount * sizeof(G_plane_vertex_s), D3DUSAGE_WRITEONLY,
	                                           0x112, D3DPOOL_MANAGED, &m_vb, nullptr))) {
		m_vb = nullptr;
		return 1;
	}
	FillBuffers(1, 1, 1, 1);
	WORD *idx = nullptr;
	if (FAILED(dev->CreateIndexBuffer(m_indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
	                                  &m_ib, nullptr))) {
		m_ib = nullptr;
		return E_FAIL;
	}
	if (FAILED(m_ib->Lock(0, 0, (void **)&idx, 0)))
		return E_FAIL;
	for (int r = 0; r < rows; r++)
		for (int c = 0; c < columns; c++) {
			// Vertices lie row by row, so a is the cell's corner at row r, column c, and a + w the
			// one a row further. With 2 columns, cell r = 1, c = 1 gives a = 4, w = 3 and the
			// triangles 5 4 7 and 5 7 8, clockwise seen from the -z side.
			const WORD a = (WORD)((columns + 1) * r + c);
			const WORD w = (WORD)(columns + 1);
			const WORD tri[6] = {(WORD)(a + 1),    a, (WORD)(a + w), (WORD)(a + 1), (WORD)(a + w),
			                     (WORD)(a + w + 1)};
			memcpy(idx, tri, sizeof tri);
			idx += 6;
		}
	m_ib->Unlock();
	return 0;
}

int G_CPrim2dPlane::FillBuffers(float w, float h, float su, float sv, uint32_t, uint32_t, uint32_t, uint32_t)
{
	G_plane_vertex_s *v = nullptr;
	if (!m_vb || FAILED(m_vb->Lock(0, 0, (void **)&v, 0)))
		return 0;
	// Both loops include the far edge: w = 4 over 2 columns gives x = -2, 0 and 2.
	for (int r = 0; r <= m_rows; r++)
		for (int c = 0; c <= m_columns; c++)
			*v++ = {(float)c / (float)m_columns * w - w * 0.5f,
			        (float)r / (float)m_rows * h - h * 0.5f,
			        0,
			        0,
			        0,
			        -1,
			        (float)c * su / (float)m_columns,
			        1 - (float)r * sv / (float)m_rows};
	m_vb->Unlock();
	return 0;
}

int G_CPrim2dPlane::Render(const D3DXMATRIX *world)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!m_vb || !m_ib || !dev)
		return 0;
	dev->SetFVF(0x112);
	dev->SetTransform(D3DTS_WORLD, world);
	dev->SetStreamSource(0, m_vb, 0, sizeof(G_plane_vertex_s));
	dev->SetIndices(m_ib);
	if (FAILED(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertexCount, 0, m_indexCount / 3))) {
		const int line = __LINE__;
		S_ConsolePrintfE("l:%d f:%s file:%s \n", line, "G_CPrim2dPlane::Render", "g_primitive");
		S_ConsolePrintfE("Render:  G_CPrim2dPlane::Render(D3DXMATRIX *mat) failed %d\n", line);
	}
	return 0;
}

int G_CPrim2dPlane::InvalidateDeviceObjects()
{
	if (m_vb)
		m_vb->Release();
	if (m_ib)
		m_ib->Release();
	m_vb = nullptr;
	m_ib = nullptr;
	return 0;
}

void G_SetFog(bool enable, bool tableFog, uint32_t colour, uint32_t mode, bool rangeFog, float start,
              float end, float density)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!dev)
		return;
	if (!enable) {
		dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
		return;
	}
	dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
	dev->SetRenderState(D3DRS_FOGCOLOR, colour);
	if (tableFog)
		dev->SetRenderState(D3DRS_FOGTABLEMODE, mode);
	else {
		dev->SetRenderState(D3DRS_FOGVERTEXMODE, mode);
		if (rangeFog)
			dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
	}
	// SetRenderState takes a DWORD, so float states are passed as their bit pattern: 1.0f goes in
	// as 0x3F800000, where a cast would give 1.
	auto bits = [](float f) {
		DWORD d;
		memcpy(&d, &f, 4);
		return d;
	};
	if (mode == 3) {
		dev->SetRenderState(D3DRS_FOGSTART, bits(start));
		dev->SetRenderState(D3DRS_FOGEND, bits(end));
	} else
		dev->SetRenderState(D3DRS_FOGDENSITY, bits(density));
}
