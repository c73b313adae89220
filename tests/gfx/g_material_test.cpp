// g_material_test.cpp: materials from scene records (textures through the texture manager,
// the "_normal" rule, factors), Apply flags and pixels, the material map (prefix find, add in
// place, remove with links), the mesh renderer's material cache.
#include "gfx/g_material.h"

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderState.h"
#include "platform/dxut/DXUT.h"
#include "settings/sys_hdwset.h"
#include "sys/s_filesearch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fire_test;

namespace {

const int forceHeadless = (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

class Materials : public ::testing::Test
{
  protected:
	static void SetUpTestSuite()
	{
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		ASSERT_EQ(S_OK, DXUTCreateWindow(u"material test"));
		ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64));
	}
	static void TearDownTestSuite() { DXUTResetForTest(); }
	void SetUp() override
	{
		dev = DXUTGetD3D9Device();
		g_gfxCaps.textureMaxX = g_gfxCaps.textureMaxY = 4096;
		g_gfxDetail[GFXDETAIL_TEXTURE_ONLY_DIFFUSE] = 0;
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
		// A rough grey image: its normal map is not flat.
		const std::string cmd = "cd '" + dir.Path() + "' && convert -size 8x8 plasma:grey-grey -seed 3 rock.png" +
		                        " && convert -size 4x4 xc:'#00ff00' green.png";
		ASSERT_EQ(0, system(cmd.c_str())) << cmd;
	}
	void TearDown() override
	{
		g_texManager.RemoveAll();
		std::u16string p = WinPath(dir.Path());
		g_fileSearch.RemovePath(&p[0]);
		g_gfxDetail[GFXDETAIL_TEXTURE_ONLY_DIFFUSE] = 0;
	}
	static bmf_material_s Record(const char *diffuse, const char *bump, float amount, uint32_t kind = 0,
	                             float f1 = 0, float f2 = 0)
	{
		bmf_material_s r;
		r.f.id = 7;
		r.name = "Wood_01";
		r.maps[BMF_MAP_DIFFUSE] = diffuse;
		r.maps[BMF_MAP_BUMP] = bump;
		r.f.bump = amount;
		r.f.kind = kind;
		r.f.factor1 = f1;
		r.f.factor2 = f2;
		return r;
	}

	TempDir dir;
	IDirect3DDevice9 *dev = nullptr;
	D3DMATERIAL9 block = {};
};

} // namespace

TEST_F(Materials, FromBmfRules)
{
	CMeshMaterial m;
	ASSERT_TRUE(m.FromBmf(Record("green.png", "rock.png", 0.0f, 2, 0.5f, 2.0f), &block));
	EXPECT_EQ(7u, m.id);
	EXPECT_STREQ("Wood_01", m.name.Str());
	EXPECT_EQ(&block, m.colours);
	ASSERT_NE(nullptr, m.diffuse);
	EXPECT_EQ(nullptr, m.normal); // bump amount 0: no normal map
	EXPECT_EQ(nullptr, m.environment);
	EXPECT_FLOAT_EQ(5.0f, m.factor1);
	EXPECT_FLOAT_EQ(0.06f, m.factor2);

	// The bump map is the diffuse image itself: "rock_normal" is asked for, and without such a
	// file the normal map is made from the diffuse texture.
	CMeshMaterial r;
	ASSERT_TRUE(r.FromBmf(Record("rock.png", "ROCK.png", 2.0f, 1, 0.5f, 2.0f), &block));
	ASSERT_NE(nullptr, r.normal);
	EXPECT_NE(nullptr, g_texManager.FindRawByName("rock_normal"));
	EXPECT_NE(r.diffuse, r.normal);
	EXPECT_FLOAT_EQ(5.0f, r.factor1);
	EXPECT_FLOAT_EQ(2.0f, r.factor2);

	// A separate bump map name is loaded as it is.
	CMeshMaterial s;
	ASSERT_TRUE(s.FromBmf(Record("green.png", "rock.png", 1.0f), &block));
	EXPECT_NE(nullptr, g_texManager.FindRawByName("rock.png"));
	ASSERT_NE(nullptr, s.normal);

	// Only diffuse maps, kind and factors left alone.
	g_gfxDetail[GFXDETAIL_TEXTURE_ONLY_DIFFUSE] = 1;
	CMeshMaterial d;
	ASSERT_TRUE(d.FromBmf(Record("green.png", "ROCK.png", 2.0f, 2, 0.5f, 2.0f), &block));
	EXPECT_NE(nullptr, d.diffuse);
	EXPECT_EQ(nullptr, d.normal);
	EXPECT_EQ(0u, d.kind);
	EXPECT_EQ(0.0f, d.factor1);

	char name[] = "dir.v2/rock.png";
	G_MakeNormalMapName(name);
	EXPECT_STREQ("dir.v2/rock", name);
	char plain[] = "rock";
	G_MakeNormalMapName(plain);
	EXPECT_STREQ("rock", plain);
}

TEST_F(Materials, ApplyFlagsAndPixels)
{
	IDirect3DStateBlock9 *sb = nullptr;
	dev->BeginStateBlock();
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	ASSERT_EQ(D3D_OK, dev->EndStateBlock(&sb));

	CMeshMaterial m;
	EXPECT_EQ(0u, m.Apply());
	m.colours = &block;
	EXPECT_EQ(4u, m.Apply());
	IDirect3DStateBlock9 *none = nullptr;
	m.stateBlock = &none; // a block field without a recorded block
	EXPECT_EQ(4u, m.Apply());
	m.stateBlock = &sb;
	EXPECT_EQ(5u, m.Apply());
	ASSERT_TRUE(CMeshMaterial::LoadTexture(&m.diffuse, "green.png", G_TextureParams(), nullptr));
	EXPECT_EQ(0x105u, m.Apply());
	m.Reset();
	EXPECT_EQ(nullptr, m.stateBlock);
	m.stateBlock = &sb;

	// The applied texture and states draw a green quad.
	struct V
	{
		float x, y, z, u, v;
	} q[4] = {{-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	for (auto t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
		dev->SetTransform(t, &id);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	dev->BeginScene();
	m.Apply();
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
	dev->EndScene();
	IDirect3DSurface9 *bb = nullptr;
	dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(D3D_OK, bb->LockRect(&lr, nullptr, D3DLOCK_READONLY));
	const DWORD px = static_cast<const DWORD *>(lr.pBits)[10 * lr.Pitch / 4 + 10];
	bb->UnlockRect();
	bb->Release();
	EXPECT_EQ(0x00FF00u, px & 0xFFFFFF);

	// The renderer's cache sets the texture only when it changes.
	G_target_options_s target = {};
	target.cache_texture = reinterpret_cast<void *>(0xABABABAB);
	G_MeshSetMaterialTexture(&target, &block, m.diffuse->GetTexture());
	EXPECT_EQ(&block, target.cache_material);
	EXPECT_EQ(m.diffuse->GetTexture(), target.cache_texture);
	G_MeshSetMaterialTexture(&target, nullptr, nullptr);
	EXPECT_EQ(nullptr, target.cache_material);
	IDirect3DBaseTexture9 *bound = reinterpret_cast<IDirect3DBaseTexture9 *>(1);
	dev->GetTexture(0, &bound);
	EXPECT_EQ(nullptr, bound);
	sb->Release();
}

TEST(MatMap, FindAddRemoveWithLinks)
{
	G_MatMap map;
	CMeshMaterial wood;
	wood.kind = 1;
	wood.effectRef = new G_CEffectRef();
	CMeshMaterial *entry = map.Add("Wood", wood);
	ASSERT_NE(nullptr, entry);
	EXPECT_NE(&wood, entry);
	EXPECT_EQ(entry, map.Find("Wood_01"));
	EXPECT_EQ(entry, map.Find("Wood"));
	EXPECT_EQ(nullptr, map.Find("wood_01")); // prefixes are case-sensitive
	EXPECT_EQ(nullptr, map.Find(nullptr));

	G_MatMap only01;
	CMeshMaterial plain;
	only01.Add("Wood_01", plain);
	EXPECT_EQ(nullptr, only01.Find("Wood"));

	// Add again (any letter case): the entry is changed in place; its old binding is freed.
	CMeshMaterial second;
	second.kind = 2;
	second.effectRef = new G_CEffectRef();
	EXPECT_EQ(entry, map.Add("WOOD", second));
	EXPECT_EQ(2u, entry->kind);
	EXPECT_EQ(second.effectRef, entry->effectRef);
	EXPECT_EQ(1, map.Count());

	// A scene material and a copy of it link to the entry; removing the entry unlinks both.
	CMeshMaterial sceneMat;
	sceneMat.global = map.Find("Wood_01");
	CMeshMaterial meshCopy = sceneMat;
	EXPECT_EQ(entry, meshCopy.global);
	EXPECT_TRUE(map.Remove("wood"));
	EXPECT_EQ(nullptr, sceneMat.global);
	EXPECT_EQ(nullptr, meshCopy.global);
	EXPECT_EQ(nullptr, sceneMat.GetEffect());
	EXPECT_FALSE(map.Remove("wood"));
	EXPECT_EQ(0, map.Count());
}
