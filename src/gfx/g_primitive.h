// g_primitive.h: the 2D plane primitive (a flat, textured grid of quads in managed buffers,
// drawn with a world matrix) and the fog render-state setter.
// Resources and scene assets; on the framework's device. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <cstdint>

// Vertex of the plane: position, normal, one texture coordinate (FVF 0x112, 32 bytes).
struct G_plane_vertex_s
{
	float x, y, z, nx, ny, nz, u, v;
};

class G_CPrim2dPlane
{
  public:
	G_CPrim2dPlane() = default;
	~G_CPrim2dPlane() { InvalidateDeviceObjects(); }
	G_CPrim2dPlane(const G_CPrim2dPlane &) = delete;
	G_CPrim2dPlane &operator=(const G_CPrim2dPlane &) = delete;

	// A columns x rows grid centred on the origin in the x-y plane, 1 x 1, facing -z, with v = 1
	// at the bottom edge. 0; 1 when the vertex buffer cannot be made; E_FAIL when the index
	// buffer cannot be made or locked, or the grid is empty or too large for 16-bit indices.
	// Buffers held before are released first.
	int RestoreDeviceObjects(int columns, int rows);
	// Rewrites the vertices for a width x height plane with texture scales su, sv. 0.
	int FillBuffers(float width, float height, float su, float sv, uint32_t unused0 = 0xFFFFFFFF,
	                uint32_t unused1 = 0, uint32_t unused2 = 0, uint32_t unused3 = 0);
	// Draws the plane with the world matrix (FVF, world transform, stream 0, indices). 0; a
	// plane without buffers draws nothing.
	int Render(const D3DXMATRIX *world);
	// Releases both buffers. 0.
	int InvalidateDeviceObjects();

	IDirect3DVertexBuffer9 *VertexBuffer() const { return m_vb; }
	IDirect3DIndexBuffer9 *IndexBuffer() const { return m_ib; }
	uint32_t VertexCount() const { return m_vertexCount; }
	uint32_t IndexCount() const { return m_indexCount; }

  private:
	IDirect3DVertexBuffer9 *m_vb = nullptr;
	IDirect3DIndexBuffer9 *m_ib = nullptr;
	uint32_t m_vertexCount = 0;
	uint32_t m_indexCount = 0;
	int m_columns = 0;
	int m_rows = 0;
};

// Fog states: off, or on with the colour, the table or vertex mode (range fog with the vertex
// mode only), and start/end for linear fog (mode 3) or the density for the others.
void G_SetFog(bool enable, bool tableFog, uint32_t colour, uint32_t mode, bool rangeFog, float start,
              float end, float density);
