// g_meshfont.cpp: the mesh font.
#include "gfx/g_meshfont.h"

#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

#include <cstring>

// Draws a line of text with one mesh per character, on cells of equal width. Build fills the
// character-to-mesh table and takes the widest mapped glyph as the cell, so it has to run before
// widths and positions mean anything. TextWidth gives the length that GlyphPositions needs for
// alignment, and Render draws at the centres GlyphPositions returns. Table value 0 stands both for
// mesh 0 and for a character that is not in the face.
int G_CMeshFont::Build(CScene *s, float size, float weight, const char *face)
{
	scene = s;
	spacing = weight;
	spaceFactor = size;
	memset(map, 0, sizeof map);
	for (int i = 0; face && face[i]; i++)
		map[(uint8_t)face[i]] = (uint8_t)i;
	for (int c = 'A'; c <= 'Z'; c++) {
		const int lc = c + ('a' - 'A');
		if (map[c] == 0)
			map[c] = map[lc];
		else if (map[lc] == 0)
			map[lc] = map[c];
	}
	monospaced = true;
	cellWidth = 0;
	// The glyphs of the non-zero map entries: glyph 0 stands for every character not in the face
	// as well, so its own width does not set the cell.
	for (int c = 0; c < 256; c++) {
		const int m = map[c];
		if (m != 0 && scene && m < scene->meshes.Count()) {
			const float w = scene->meshes[m]->bounds.extent.x;
			cellWidth = w > cellWidth ? w : cellWidth;
		}
	}
	return 0;
}

float G_CMeshFont::TextWidth(float s, const char *text) const
{
	const size_t n = text ? strlen(text) : 0;
	if (n == 0)
		return 0;
	// Spacing falls between cells, so n characters have n - 1 gaps: 3 characters with cell width
	// 2, spacing 0.5 and s 1 give 1 + 6 = 7.
	return (float)(n - 1) * spacing * s + (float)n * cellWidth * s;
}

int G_CMeshFont::GlyphPositions(const D3DXMATRIX &world, float s, uint8_t align, const char *text, float *xs,
                                int max) const
{
	char buf[4096];
	strncpy(buf, text ? text : "", sizeof buf - 1);
	buf[sizeof buf - 1] = 0;
	float x = world._41;
	const float w = TextWidth(s, buf);
	if (align & MESHFONT_ALIGN_CENTER)
		x -= w * 0.5f;
	else if (align & MESHFONT_ALIGN_RIGHT)
		x -= w;
	int n = 0;
	for (const char *p = buf; *p; p++) {
		if (*p == ' ') {
			x += cellWidth * s + spacing * s;
			continue;
		}
		x += cellWidth * s * 0.5f;
		// n goes on counting past max while the writes stop there, so the result can exceed the
		// number of entries filled in xs.
		if (n < max)
			xs[n] = x;
		n++;
		x += cellWidth * s * 0.5f + spacing * s;
	}
	return n;
}

int G_CMeshFont::Render(D3DXMATRIX world, const float *size, const CMeshMaterial *material, uint8_t align,
                        const char *text)
{
	if (!scene || scene->meshes.Count() == 0 || !size)
		return 0;
	const float s = *size;
	G_subset_info_s info;
	if (!scene->meshes[0]->GetSubsetInfo(0, nullptr, material, G_renderState.target, 0, &info))
		return 0;
	CSceneMesh::CacheReset();
	CSceneMesh::CacheStates(info, &world);
	static float xs[4096];
	GlyphPositions(world, s, align, text, xs, 4096);
	int k = 0;
	const char *t = text ? text : "";
	// Spaces have no entry in xs, so k moves for the same characters GlyphPositions stored; the
	// 4095 limit matches its buffer and keeps both loops on the same text.
	for (const char *p = t; *p && p - t < 4095; p++) {
		if (*p == ' ')
			continue;
		const int m = map[(uint8_t)*p];
		const float x = xs[k++];
		if (m < scene->meshes.Count() && scene->meshes[m]->renderMesh) {
			world._41 = x;
			CSceneMesh::CacheStates(info, &world);
			const HRESULT hr = scene->meshes[m]->renderMesh->DrawSubset(0); // the normalised glyph
			if (FAILED(hr))
				S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
		}
	}
	CSceneMesh::CacheEnd(); // the pass and effect the cache began
	return 0;
}
