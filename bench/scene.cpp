// scene.cpp: scene loading and mesh picking, headless (SDL offscreen, llvmpipe).
// Load: a file of 100 meshes with 10,000 triangles in all, written by the test scene writer,
// read from disk and built into a scene (BmfSceneLoad + CScene::Build: Direct3D meshes,
// plain and system copies, bounds and collision planes), next to the physical limit: reading
// the same file and copying its vertex and index bytes into plain buffers.
// Pick: G_IsMeshPicked rays on a 10,000-triangle mesh next to a plain Moller-Trumbore loop over
// the same triangles in a flat array.
#include "../tests/common/scene_writer.cpp"

#include "gfx/g_bmf.h"
#include "gfx/g_collgeom.h"
#include "gfx/g_scene.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace fire_test;

namespace {

const int MESHES = 100; // each a 10 x 5 grid of quads: 100 triangles

struct Setup
{
	std::string dir, path;
	size_t geometryBytes = 0;
	bool ok = false;

	Setup()
	{
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		setenv("SDL_AUDIODRIVER", "dummy", 0);
		if (FAILED(DXUTInit(true, true, nullptr, false)) || FAILED(DXUTCreateWindow(u"scene bench")) ||
		    FAILED(DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64)))
			return;
		char tmpl[] = "/tmp/fire_scene_bench_XXXXXX";
		if (!mkdtemp(tmpl))
			return;
		dir = tmpl;
		path = dir + "/bench.bmf";
		SceneWriter w;
		for (int m = 0; m < MESHES; m++) {
			std::vector<SceneVertex> v;
			std::vector<uint32_t> idx;
			for (int y = 0; y <= 5; y++)
				for (int x = 0; x <= 10; x++)
					v.push_back({(float)x + m * 11, (float)y, 0, 0, 0, -1, x / 10.f, y / 5.f});
			for (int y = 0; y < 5; y++)
				for (int x = 0; x < 10; x++) {
					const uint32_t a = y * 11 + x;
					idx.insert(idx.end(), {a, a + 11, a + 1, a + 1, a + 11, a + 12});
				}
			geometryBytes += v.size() * sizeof(SceneVertex) + idx.size() * 2;
			SceneObject o;
			o.name = "Mesh_" + std::to_string(m);
			o.render = w.Geometry(v, idx);
			w.Object(o);
		}
		const std::string bytes = w.Finish();
		FILE *f = fopen(path.c_str(), "wb");
		if (!f)
			return;
		fwrite(bytes.data(), 1, bytes.size(), f);
		fclose(f);
		std::u16string wdir(dir.begin(), dir.end());
		for (char16_t &c : wdir)
			if (c == u'/')
				c = u'\\';
		g_fileSearch.AddPath((u"C:" + wdir).c_str());
		ok = true;
	}
	~Setup()
	{
		if (!path.empty())
			unlink(path.c_str());
		if (!dir.empty())
			rmdir(dir.c_str());
	}
};

Setup &S()
{
	static Setup s;
	return s;
}

void BM_SceneLoadAndBuild(benchmark::State &state)
{
	if (!S().ok) {
		state.SkipWithError("no device");
		return;
	}
	for (auto _ : state) {
		CBmfScene data;
		if (!BmfSceneLoad(&data, u"bench.bmf", nullptr)) {
			state.SkipWithError("not loaded");
			return;
		}
		CScene scene;
		scene.Build(data, 0x1D, 2);
		benchmark::DoNotOptimize(scene.meshes.Count());
	}
	state.SetItemsProcessed(state.iterations());
}

// The anchor does what any load must at the least: the file read into memory taken for it, and
// its geometry's bytes copied into memory taken for them, both given back at the end, as a
// scene's are when it is freed.
void BM_ReadFileAndCopyGeometry(benchmark::State &state)
{
	if (!S().ok) {
		state.SkipWithError("no device");
		return;
	}
	for (auto _ : state) {
		FILE *f = fopen(S().path.c_str(), "rb");
		fseek(f, 0, SEEK_END);
		const size_t size = (size_t)ftell(f);
		fseek(f, 0, SEEK_SET);
		char *file = (char *)malloc(size);
		if (fread(file, 1, size, f) != size)
			state.SkipWithError("short read");
		fclose(f);
		const size_t n = S().geometryBytes < size ? S().geometryBytes : size;
		char *geometry = (char *)malloc(n);
		memcpy(geometry, file, n);
		benchmark::DoNotOptimize(geometry);
		benchmark::ClobberMemory();
		free(geometry);
		free(file);
	}
	state.SetItemsProcessed(state.iterations());
}

// A 10,000-triangle mesh (a 100 x 50 grid of quads in the x-y plane) and the same triangles flat.
struct PickMesh
{
	ID3DXMesh *mesh = nullptr;
	std::vector<D3DXVECTOR3> tris;
	PickMesh()
	{
		if (!S().ok)
			return;
		const int W = 100, H = 50;
		if (FAILED(D3DXCreateMeshFVF(W * H * 2, (W + 1) * (H + 1), D3DXMESH_SYSTEMMEM, D3DFVF_XYZ,
		                             DXUTGetD3D9Device(), &mesh)))
			return;
		D3DXVECTOR3 *v = nullptr;
		WORD *ix = nullptr;
		mesh->LockVertexBuffer(0, (void **)&v);
		for (int y = 0; y <= H; y++)
			for (int x = 0; x <= W; x++)
				v[y * (W + 1) + x] = D3DXVECTOR3((float)x, (float)y, (float)((x * 7 + y * 3) % 5) * 0.01f);
		mesh->LockIndexBuffer(0, (void **)&ix);
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++) {
				const WORD a = (WORD)(y * (W + 1) + x);
				const WORD q[6] = {
				    a, (WORD)(a + W + 1), (WORD)(a + 1), (WORD)(a + 1), (WORD)(a + W + 1), (WORD)(a + W + 2)};
				for (WORD i : q)
					tris.push_back(v[i]);
				memcpy(ix, q, sizeof q);
				ix += 6;
			}
		mesh->UnlockIndexBuffer();
		mesh->UnlockVertexBuffer();
	}
};

PickMesh &P()
{
	static PickMesh p;
	return p;
}

D3DXVECTOR3 RayOrigin(int i)
{
	return D3DXVECTOR3((float)(i * 37 % 100) + 0.3f, (float)(i * 11 % 50) + 0.6f, -10);
}

void BM_IsMeshPicked(benchmark::State &state)
{
	if (!P().mesh) {
		state.SkipWithError("no device");
		return;
	}
	D3DXMATRIX world;
	D3DXMatrixIdentity(&world);
	const D3DXVECTOR3 dir(0, 0, 1);
	int i = 0, hits = 0;
	for (auto _ : state) {
		const D3DXVECTOR3 o = RayOrigin(i++);
		hits += G_IsMeshPicked(&o, &dir, P().mesh, &world);
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations());
}

void BM_PlainMollerTrumbore(benchmark::State &state)
{
	if (!P().mesh) {
		state.SkipWithError("no device");
		return;
	}
	const std::vector<D3DXVECTOR3> &t = P().tris;
	const D3DXVECTOR3 dir(0, 0, 1);
	int i = 0, hits = 0;
	for (auto _ : state) {
		const D3DXVECTOR3 o = RayOrigin(i++);
		float best = 1e30f;
		for (size_t k = 0; k + 2 < t.size(); k += 3) {
			const D3DXVECTOR3 e1 = t[k + 1] - t[k], e2 = t[k + 2] - t[k];
			const D3DXVECTOR3 p(dir.y * e2.z - dir.z * e2.y, dir.z * e2.x - dir.x * e2.z,
			                    dir.x * e2.y - dir.y * e2.x);
			const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
			if (fabsf(det) < 1e-12f)
				continue;
			const float inv = 1 / det;
			const D3DXVECTOR3 s = o - t[k];
			const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
			if (u < 0 || u > 1)
				continue;
			const D3DXVECTOR3 q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
			const float v = (dir.x * q.x + dir.y * q.y + dir.z * q.z) * inv;
			if (v < 0 || u + v > 1)
				continue;
			const float d = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
			if (d >= 0 && d < best)
				best = d;
		}
		hits += best < 1e30f;
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SceneLoadAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileAndCopyGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsMeshPicked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMollerTrumbore)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
