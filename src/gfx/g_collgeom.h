// g_collgeom.h: collision geometry of scene meshes (bounds, triangle plane sets), the sphere
// and box tests on them, mesh picking and the orientation-matrix builders.
// Resources and scene assets; over the D3DX maths and meshes. Plane sets take their triangle
// records from the work pool. Main thread only.
#pragma once

#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9mesh.h"

#include <cstdint>

// One triangle of a plane set (64 bytes).
struct G_coll_tri_s
{
	D3DXVECTOR3 c[3];
	D3DXVECTOR3 normal; // unit
	D3DXPLANE plane;
};
static_assert(sizeof(G_coll_tri_s) == 64, "triangle record");

// A set of triangles taken from a mesh. Empty: count 0, tris null.
struct G_coll_planes_s
{
	int count = 0;
	G_coll_tri_s *tris = nullptr;
};

// What a sphere probe hit.
struct G_coll_probe_s
{
	D3DXVECTOR3 c[3]; // the triangle's corners
	float dist = 0;
	D3DXVECTOR3 hit;
	D3DXVECTOR3 normal;
};

// Bounds of one mesh: sphere, box and the box's eight corners (min/max x fastest, then y, z).
class G_CCollGeom
{
  public:
	D3DXVECTOR3 centre = D3DXVECTOR3(0, 0, 0);
	float radius = 0;
	D3DXVECTOR3 bmin = D3DXVECTOR3(0, 0, 0), bmax = D3DXVECTOR3(0, 0, 0), extent = D3DXVECTOR3(0, 0, 0);
	D3DXVECTOR3 corners[8] = {};

	// Box minimum, maximum, extent and corners (the sphere stays).
	void SetBox(const D3DXVECTOR3 *mn, const D3DXVECTOR3 *mx);

	// outCentre = M(c); outRadius = |M(c + (r, 0, 0)) - M(c)| (the sphere's size under M).
	static void TransformSphere(D3DXVECTOR3 *outCentre, float *outRadius, const D3DXVECTOR3 *c, float r,
	                            const D3DXMATRIX *m);
	// out's corners = in's corners under M; out's box = their component-wise min and max.
	static void TransformBox(G_CCollGeom *out, const G_CCollGeom *in, const D3DXMATRIX *m);

	// The triangles of the mesh (positions: the first 12 bytes of each vertex). Faces with an
	// index at or past the vertex count are left out. Any earlier triangles are released.
	// True; the set stays empty when the mesh has no faces or the pool has no room.
	static bool PlanesFromMesh(G_coll_planes_s *set, ID3DXMesh *mesh);
	// Returns the records to the pool; the set is then empty. True.
	static bool Release(G_coll_planes_s *set);

	// Probes from P along the normals of the triangles that face D, up to length L: the nearest
	// triangle hit closer than L (ties: the earlier one). True when one was hit.
	static bool SphereProbe(const D3DXVECTOR3 *p, float length, const D3DXVECTOR3 *dir,
	                        const G_coll_planes_s *set, G_coll_probe_s *out);
};

// The first side (flags 1 -x, 2 +x, 4 -y, 8 +y, 16 -z, 32 +z) asked for in `mask` that the
// sphere crosses: x and y as soon as the sphere reaches past the side, z only when it lies
// wholly beyond it. 0 when none.
int G_CollBoxSide(const G_CCollGeom *box, uint8_t mask, const D3DXVECTOR3 *centre, float r);
// ((b - a) x (p - a)) . ((b - a) x (q - a)) >= 0.
bool G_CollSameSide(const D3DXVECTOR3 *p, const D3DXVECTOR3 *q, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
bool G_CollPointInTriangle(const D3DXVECTOR3 *p, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b,
                           const D3DXVECTOR3 *c);

// Whether the ray (world space) hits the mesh placed by `world`. False for a null mesh or a
// world matrix that cannot be inverted.
bool G_IsMeshPicked(const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, ID3DXMesh *mesh,
                    const D3DXMATRIX *world);

// Rows x, y, z = an orthonormal frame whose z is the direction (x from (0,1,0) x z); identity
// for a (near) zero-length direction and for +y. A direction along -y takes (0,0,1) as its
// reference instead.
void G_MatrixFromDirection(D3DXMATRIX *out, const D3DXVECTOR3 *dir);
// As above with the given up vector and the position as the fourth row.
void G_MatrixLookAlong(D3DXMATRIX *out, const D3DXVECTOR3 *dir, const D3DXVECTOR3 *pos,
                       const D3DXVECTOR3 *up);
