// g_meshfont.h: G_CMeshFont, text drawn with the glyph meshes of a scene (one mesh per
// character, ordered left to right and normalised by the scene build), monospaced.
// Resources and scene assets. The scene is not owned. Main thread only.
#pragma once

#include "gfx/g_scene.h"

#include <cstdint>

#define MESHFONT_ALIGN_CENTER 1
#define MESHFONT_ALIGN_RIGHT 2

class G_CMeshFont
{
  public:
	// Maps character i of `face` to mesh i (upper and lower case letters share a mapping when
	// one of them is unmapped); cell width = the widest mapped glyph's box extent along x. 0.
	int Build(CScene *scene, float size, float weight, const char *face);
	// (n - 1) x spacing x s + n x cell width x s; 0 for an empty text.
	float TextWidth(float s, const char *text) const;
	// Draws the text (at most 4095 characters) along x from the matrix's translation with the
	// first glyph's material for all (override: `material`). Alignment 1 centres, 2 ends there.
	// Characters naming no mesh are skipped, their cells still advance. 0.
	int Render(D3DXMATRIX world, const float *size, const CMeshMaterial *material, uint8_t align,
	           const char *text);
	// Where Render puts the centre of each drawn glyph (x), for the same arguments.
	int GlyphPositions(const D3DXMATRIX &world, float s, uint8_t align, const char *text, float *xs,
	                   int max) const;

	CScene *scene = nullptr;
	float spacing = 0;
	float spaceFactor = 0;
	uint8_t map[256] = {};
	bool monospaced = false;
	float cellWidth = 0;
};
