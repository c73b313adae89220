// d3dx9mesh.h: ID3DXMesh (indexed triangle meshes with a subset number per face) and the mesh
// helpers: vertex formats and declarations, cleaning, tangent frames, bounds and ray picking.
// Platform layer (d3dx), over the d3d9 device: a mesh's vertices and indices live in device
// buffers (whose locks hand out their CPU copy, so every pool can be read back); the attributes
// are plain memory. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"
#include "platform/d3dx/d3dx9math.h"

// Mesh options (values as D3DX defines them).
#define D3DXMESH_32BIT 0x001
#define D3DXMESH_DONOTCLIP 0x002
#define D3DXMESH_POINTS 0x004
#define D3DXMESH_RTPATCHES 0x008
#define D3DXMESH_VB_SYSTEMMEM 0x010
#define D3DXMESH_VB_MANAGED 0x020
#define D3DXMESH_VB_WRITEONLY 0x040
#define D3DXMESH_VB_DYNAMIC 0x080
#define D3DXMESH_IB_SYSTEMMEM 0x100
#define D3DXMESH_IB_MANAGED 0x200
#define D3DXMESH_IB_WRITEONLY 0x400
#define D3DXMESH_IB_DYNAMIC 0x800
#define D3DXMESH_VB_SHARE 0x1000
#define D3DXMESH_USEHWONLY 0x2000
#define D3DXMESH_NPATCHES 0x4000
#define D3DXMESH_VB_SOFTWAREPROCESSING 0x8000
#define D3DXMESH_IB_SOFTWAREPROCESSING 0x10000
#define D3DXMESH_SOFTWAREPROCESSING 0x18000
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220
#define D3DXMESH_WRITEONLY 0x440
#define D3DXMESH_DYNAMIC 0x880

// The longest declaration D3DX builds, its end marker included.
#define MAX_FVF_DECL_SIZE (MAXD3DDECLLENGTH + 1)

// Tangent-frame options and clean kinds (values as D3DX defines them).
#define D3DXTANGENT_CALCULATE_NORMALS 0x400
#define D3DX_DEFAULT ((UINT)-1)
enum D3DXCLEANTYPE : DWORD
{
	D3DXCLEAN_BACKFACING = 1,
	D3DXCLEAN_BOWTIES = 2,
	D3DXCLEAN_SKINNING = 1,
	D3DXCLEAN_OPTIMIZATION = 1,
	D3DXCLEAN_SIMPLIFICATION = 3
};

// One run of faces sharing a subset number, with the range of vertices they use.
struct D3DXATTRIBUTERANGE
{
	DWORD AttribId;
	DWORD FaceStart;
	DWORD FaceCount;
	DWORD VertexStart;
	DWORD VertexCount;
};

// One hit of D3DXIntersect's list of all hits.
struct D3DXINTERSECTINFO
{
	DWORD FaceIndex;
	FLOAT U;
	FLOAT V;
	FLOAT Dist;
};

struct ID3DXMesh;
typedef ID3DXMesh *LPD3DXMESH;

struct ID3DXBaseMesh : public IUnknown
{
	// Draws exactly the faces whose subset number is AttribId, with the mesh's vertex format
	// (stream 0, indices, FVF or declaration are set on the device). D3D_OK when no face has it.
	virtual HRESULT DrawSubset(DWORD AttribId) = 0;
	virtual DWORD GetNumFaces() = 0;
	virtual DWORD GetNumVertices() = 0;
	// The FVF code, or 0 for a mesh made from a declaration that no FVF describes.
	virtual DWORD GetFVF() = 0;
	// Fills MAX_FVF_DECL_SIZE elements: the declaration, its end marker, then unused slots.
	virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) = 0;
	virtual DWORD GetNumBytesPerVertex() = 0;
	virtual DWORD GetOptions() = 0;
	virtual HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) = 0;
	// A new mesh with the same faces, indices and subsets and the new vertex layout: every
	// element present in both layouts (same usage and usage index) is copied, converted between
	// float types; elements the source lacks are zero. Options choose the pools and index size.
	virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, LPDIRECT3DDEVICE9 pD3DDevice,
	                             LPD3DXMESH *ppCloneMesh) = 0;
	virtual HRESULT CloneMesh(DWORD Options, const D3DVERTEXELEMENT9 *pDeclaration,
	                          LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH *ppCloneMesh) = 0;
	// The device buffers, with one reference added.
	virtual HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9 *ppVB) = 0;
	virtual HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER9 *ppIB) = 0;
	virtual HRESULT LockVertexBuffer(DWORD Flags, LPVOID *ppData) = 0;
	virtual HRESULT UnlockVertexBuffer() = 0;
	virtual HRESULT LockIndexBuffer(DWORD Flags, LPVOID *ppData) = 0;
	virtual HRESULT UnlockIndexBuffer() = 0;
	// The runs of consecutive faces with one subset number, in face order. pAttribTable null:
	// only the count. Otherwise *pAttribTableSize must be at least the count.
	virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE *pAttribTable, DWORD *pAttribTableSize) = 0;
};
typedef ID3DXBaseMesh *LPD3DXBASEMESH;

struct ID3DXMesh : public ID3DXBaseMesh
{
	// One DWORD subset number per face (0 for a new mesh).
	virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD **ppData) = 0;
	virtual HRESULT UnlockAttributeBuffer() = 0;
};

extern const GUID IID_ID3DXBaseMesh;
extern const GUID IID_ID3DXMesh;

// A new mesh of NumFaces faces and NumVertices vertices of the FVF layout, zero-filled.
// D3DERR_INVALIDCALL for null pointers, no faces or vertices, more than 65535 vertices without
// D3DXMESH_32BIT, or an FVF code we do not describe; the device's result when a buffer fails.
HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                          LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH *ppMesh);
HRESULT D3DXCreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options,
                       const D3DVERTEXELEMENT9 *pDeclaration, LPDIRECT3DDEVICE9 pD3DDevice,
                       LPD3DXMESH *ppMesh);

// Size in bytes of one vertex of the FVF layout (XYZ..XYZB5, XYZW, XYZRHW, NORMAL, PSIZE,
// DIFFUSE, SPECULAR, TEX1-8 with their coordinate sizes); 0 for a code without a position.
UINT D3DXGetFVFVertexSize(DWORD FVF);
// The declaration of an FVF layout, ended by D3DDECL_END(). D3DERR_INVALIDCALL when the code
// has no position or bits we do not describe.
HRESULT D3DXDeclaratorFromFVF(DWORD FVF, D3DVERTEXELEMENT9 pDeclarator[MAX_FVF_DECL_SIZE]);
// Bytes per vertex of one stream of a declaration (end of its last element).
UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9 *pDecl, DWORD Stream);
// Number of elements before the end marker.
UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9 *pDecl);

// A copy of the mesh without its degenerate faces (two equal indices, or a zero-area triangle),
// other faces and subsets kept in order. Adjacency is not produced (pAdjacencyOut may be null,
// and is filled with 0xFFFFFFFF when given). D3DERR_INVALIDCALL for a null mesh or output.
HRESULT D3DXCleanMesh(D3DXCLEANTYPE CleanType, LPD3DXMESH pMeshIn, const DWORD *pAdjacencyIn,
                      LPD3DXMESH *ppMeshOut, DWORD *pAdjacencyOut, LPD3DXBUFFER *ppErrorsAndWarnings);

// Per-vertex tangent frames: for each face the texture-space directions of u and v
// (from the position and texture coordinate dwTextureInIndex), weighted by the face's area,
// summed at its vertices, then made orthonormal against the vertex normal (Gram-Schmidt) and
// written to the elements dwUPartialOutSemantic/Index and dwVPartialOutSemantic/Index.
// With D3DXTANGENT_CALCULATE_NORMALS the normals are first recomputed (area-weighted).
// ppMeshOut null: written into pMesh; else into a clone handed back (same layout).
// D3DERR_INVALIDCALL when the mesh lacks a position, normal, the texture coordinate or an
// output element (D3DX_DEFAULT semantics skip an output).
HRESULT D3DXComputeTangentFrameEx(ID3DXMesh *pMesh, DWORD dwTextureInSemantic, DWORD dwTextureInIndex,
                                  DWORD dwUPartialOutSemantic, DWORD dwUPartialOutIndex,
                                  DWORD dwVPartialOutSemantic, DWORD dwVPartialOutIndex,
                                  DWORD dwNormalOutSemantic, DWORD dwNormalOutIndex, DWORD dwOptions,
                                  const DWORD *pdwAdjacency, FLOAT fPartialEdgeThreshold,
                                  FLOAT fSingularPointThreshold, FLOAT fNormalEdgeThreshold,
                                  ID3DXMesh **ppMeshOut, ID3DXBuffer **ppVertexMapping);

// Axis-aligned box of NumVertices positions dwStride bytes apart.
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3 *pFirstPosition, DWORD NumVertices, DWORD dwStride,
                               D3DXVECTOR3 *pMin, D3DXVECTOR3 *pMax);
// Sphere: centre = mean of the positions, radius = largest distance from it.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3 *pFirstPosition, DWORD NumVertices, DWORD dwStride,
                                  D3DXVECTOR3 *pCenter, FLOAT *pRadius);

// Nearest face hit by the ray (distance >= 0, in units of |pRayDir|): face, barycentrics U (weight
// of the face's second vertex) and V (third vertex), distance. Faces with an index at or past
// the vertex count are skipped. ppAllHits (may be null) gets every hit as D3DXINTERSECTINFO.
HRESULT D3DXIntersect(LPD3DXBASEMESH pMesh, const D3DXVECTOR3 *pRayPos, const D3DXVECTOR3 *pRayDir,
                      BOOL *pHit, DWORD *pFaceIndex, FLOAT *pU, FLOAT *pV, FLOAT *pDist,
                      LPD3DXBUFFER *ppAllHits, DWORD *pCountOfHits);

// The name of a result code ("D3DERR_INVALIDCALL", "E_FAIL", ...), or "Unknown" for codes we
// do not name. The text is static.
const WCHAR *DXGetErrorStringW(HRESULT hr);
