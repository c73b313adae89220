// d3d9_run.cpp: runs of small draws. A game draws many small things one call each (sprites,
// glyphs, little meshes), every one with its own world matrix and otherwise the same states. One
// GL draw per call costs more than the pixels on a software rasteriser, so the device keeps
// consecutive small fixed-function triangle draws (lists, strips, fans) in one array, their
// positions and normals moved by their world matrices on the CPU, and draws the array with an
// identity world as one GL draw when a state changes (the setters compare first), at a lock of a
// texture or surface, a read-back, copy or clear, and at EndScene and Present. The run copies
// what it takes, so vertex and index buffers may be locked and rewritten meanwhile.
// Platform layer (d3d9). The fixed-function vertex program computes (p · W) · V in place of
// p · (W · V) and turns normals by W then V as it turns them by W · V, so a run draws the pixels
// its draws would have drawn one by one.
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>
#include <climits>

namespace d3d9gl {

// The largest draw that joins a run (triangles, and vertices between its lowest and highest
// index), and the most vertices a run holds before it is drawn.
static const UINT kRunDrawSize = 256, kRunVertices = 1u << 17;

static float ReadF(const uint8_t *p)
{
	float f;
	memcpy(&f, p, 4);
	return f;
}

static void WriteF(uint8_t *p, float f)
{
	memcpy(p, &f, 4);
}

static UINT IndexAt(const void *idx, UINT isize, UINT i)
{
	if (!idx)
		return i;
	if (isize == 4) {
		uint32_t v;
		memcpy(&v, (const uint8_t *)idx + (size_t)i * 4, 4);
		return v;
	}
	uint16_t v;
	memcpy(&v, (const uint8_t *)idx + (size_t)i * 2, 2);
	return v;
}

// Position in the draw's vertex numbering of corner c of triangle t, as a triangle list. Each
// triangle of a strip or fan keeps its winding (odd strip triangles are turned round, as the
// rasteriser turns them) and the vertex order the rasteriser gives it, so interpolated values
// round alike; with flat shading it starts at the vertex whose colour the rasteriser takes.
static UINT Corner(D3DPRIMITIVETYPE type, bool flat, UINT t, UINT c)
{
	static const UINT stripOdd[3] = {0, 2, 1}, fan[3] = {0, 1, 2}, fanFlat[3] = {1, 2, 0};
	if (type == D3DPT_TRIANGLESTRIP)
		return t + ((t & 1) ? stripOdd[c] : c);
	if (type == D3DPT_TRIANGLEFAN) {
		const UINT k = (flat ? fanFlat : fan)[c];
		return k == 0 ? 0 : t + k;
	}
	return t * 3 + c;
}

bool Device::JoinRun(D3DPRIMITIVETYPE type, UINT prims, const uint8_t *verts, UINT stride, size_t vertLimit,
                     const void *idx, UINT isize)
{
	const VertexDecl *decl = m_s.decl;
	const bool triangles =
	    type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
	if (!m_runsOn || !triangles || prims == 0 || prims > kRunDrawSize || !verts ||
	    stride == 0 || m_s.vs || !decl || !decl->m_runnable ||
	    (UINT)decl->m_runPos + 12 > stride || (decl->m_runNormal >= 0 && (UINT)decl->m_runNormal + 12 > stride))
		return false;
	const D3DMATRIX &w = m_s.world;
	if (!decl->m_rhw) {
		// Blended vertices take other world matrices; a projective world matrix divides.
		if (m_s.rs[D3DRS_VERTEXBLEND] != 0 /* D3DVBF_DISABLE */ || m_s.rs[D3DRS_INDEXEDVERTEXBLENDENABLE])
			return false;
		if (w._14 != 0.f || w._24 != 0.f || w._34 != 0.f || w._44 != 1.f)
			return false;
	}
	// The draw's vertex numbers as a triangle list, and the range they span.
	const UINT n = prims * 3;
	const bool flat = m_s.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
	UINT list[kRunDrawSize * 3];
	UINT lo = UINT_MAX, hi = 0;
	for (UINT i = 0; i < n; ++i) {
		list[i] = IndexAt(idx, isize, Corner(type, flat, i / 3, i % 3));
		lo = std::min(lo, list[i]);
		hi = std::max(hi, list[i]);
	}
	if (hi >= vertLimit || hi - lo + 1 > kRunDrawSize)
		return false;
	const UINT count = hi - lo + 1;
	DrawRun &r = m_run;
	if (r.draws && (r.decl != decl || r.stride != stride || r.vertices + count > kRunVertices))
		DrawRunNow();
	r.decl = decl;
	r.stride = stride;
	const size_t at = r.verts.size();
	r.verts.resize(at + (size_t)count * stride);
	uint8_t *out = r.verts.data() + at;
	memcpy(out, verts + (size_t)lo * stride, (size_t)count * stride);
	if (!decl->m_rhw) {
		for (UINT v = 0; v < count; ++v) {
			uint8_t *p = out + (size_t)v * stride + decl->m_runPos;
			const float x = ReadF(p), y = ReadF(p + 4), z = ReadF(p + 8);
			WriteF(p, x * w._11 + y * w._21 + z * w._31 + w._41);
			WriteF(p + 4, x * w._12 + y * w._22 + z * w._32 + w._42);
			WriteF(p + 8, x * w._13 + y * w._23 + z * w._33 + w._43);
			if (decl->m_runNormal >= 0) {
				uint8_t *q = out + (size_t)v * stride + decl->m_runNormal;
				const float nx = ReadF(q), ny = ReadF(q + 4), nz = ReadF(q + 8);
				WriteF(q, nx * w._11 + ny * w._21 + nz * w._31);
				WriteF(q + 4, nx * w._12 + ny * w._22 + nz * w._32);
				WriteF(q + 8, nx * w._13 + ny * w._23 + nz * w._33);
			}
		}
	}
	const UINT base = r.vertices;
	for (UINT i = 0; i < n; ++i)
		r.indices.push_back(list[i] - lo + base);
	r.vertices += count;
	++r.draws;
	return true;
}

void Device::DrawRunNow()
{
	DrawRun &r = m_run;
	const UINT n = (UINT)r.indices.size();
	r.draws = 0; // a failing draw below must not bring the run back
	const D3DMATRIX world = m_s.world;
	static const D3DMATRIX identity = {{{1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f}}};
	m_s.world = identity;
	const HRESULT hr = StreamDraw(GL_TRIANGLES, n, r.indices.data(), 4, r.verts.data(),
	                              (UINT)r.verts.size(), r.stride);
	m_s.world = world;
	if (FAILED(hr))
		S_LOG_ERR("Direct3D device: a run of %u vertices was not drawn (0x%x)\n", r.vertices, (unsigned)hr);
	r.verts.clear();
	r.indices.clear();
	r.vertices = 0;
	r.decl = nullptr;
}

} // namespace d3d9gl

void D3D9_GetDrawCounts(IDirect3DDevice9 *device, uint64_t *draws, uint64_t *glDraws)
{
	const d3d9gl::Device *d = static_cast<const d3d9gl::Device *>(device);
	if (draws)
		*draws = d ? d->m_drawCalls : 0;
	if (glDraws)
		*glDraws = d ? d->m_glDraws : 0;
}

void D3D9_SetDrawRuns(IDirect3DDevice9 *device, bool on)
{
	if (!device)
		return;
	d3d9gl::Device *d = static_cast<d3d9gl::Device *>(device);
	d->FlushRun();
	d->m_runsOn = on;
}
