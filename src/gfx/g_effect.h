// g_effect.h: effect resources: a D3DX effect loaded from an effect file with the table of its
// valid techniques and, per technique, the parameters it uses (name, size, default, semantic id
// from a fixed vocabulary); and G_CEffectRef, a material's binding to one technique, which
// fills the parameters automatically by semantic id when a mesh is drawn.
// Subsystem: resources and scene assets. Depends on the D3DX effect framework, the file search
// list and archives, and the render pipeline's shared state (view, projection, target options).
// Main thread only.
#pragma once

#include "base/T_array.h"
#include "base/T_map.h"
#include "base/T_string.h"
#include "platform/d3dx/d3dx9effect.h"

#include <cstdint>

#define G_EFFECT_VALUE_INLINE 128 // parameters up to this size keep their values inline

struct G_technique_s;

// One parameter used by a technique.
struct CTechniqueParam
{
	D3DXHANDLE handle = nullptr; // in the current effect interface
	TCString name;               // up to the first delimiter
	uint8_t hasDefault = 0;      // the effect gives a non-zero default
	uint32_t generation = 0;     // last SetAutoValues call in which a script value was sent
	uint32_t size = 0;           // bytes
	uint32_t semanticId = 0;     // 0 = none
	uint8_t *newValue = nullptr; // over 128 bytes: size + 1 bytes, the value to send
	uint8_t *sentValue = nullptr; // over 128 bytes: size + 1 bytes, the value last sent
	uint8_t value[G_EFFECT_VALUE_INLINE] = {}; // the value to send; textures keep the last set
	uint8_t sent[G_EFFECT_VALUE_INLINE] = {};  // the value last sent

	uint8_t *Value() { return newValue ? newValue : value; }
	uint8_t *Sent() { return sentValue ? sentValue : sent; }

	// The first parameter of the technique's map (list order) named `name` (any letter case).
	static CTechniqueParam *FindByName(G_technique_s *technique, const char *name);
};

typedef TCMap<const char *, CTechniqueParam> G_technique_params;

// One valid technique.
struct G_technique_s
{
	D3DXHANDLE handle = nullptr;
	TCString name; // up to the first delimiter
	uint32_t passes = 0;
	G_technique_params *params = nullptr; // owned, keyed by the parameter's handle
};

class G_CEffect
{
  public:
	// Load: CreateEffect, then ScanTechniques on success. 0, or 1 on failure.
	int Create(IDirect3DDevice9 *device, const char16_t *path);
	// Finds the file through the search list (disk or archive) and creates the interface.
	// 0; 1 on failure (logged, except a missing file) with Destroy done.
	int CreateEffect(IDirect3DDevice9 *device, const char16_t *path);
	// First call: builds the technique table; later calls (after a reset) renew the handles
	// by name. 0.
	int ScanTechniques();
	// Device loss: clears the alternate and releases the interface; the table stays.
	void Invalidate();
	// Frees the parameter values and maps, the table and the interface. 0.
	int Destroy();

	// The alternate's interface / table when an alternate is set, else this effect's own.
	ID3DXEffect *GetEffect() const { return m_alternate ? m_alternate->m_effect : m_effect; }
	TCArray<G_technique_s> *GetTechniqueTable() const
	{
		return m_alternate ? m_alternate->m_techniques : m_techniques;
	}
	ID3DXEffect *GetOwnEffect() const { return m_effect; }
	G_CEffect *GetAlternate() const { return m_alternate; }
	void SetAlternate(G_CEffect *effect) { m_alternate = effect; }

	// A technique or parameter name cut at ' ', ':', ',', tab or newline: first token and the
	// second (the semantic hint), each empty when absent. Names over 1023 characters are cut.
	static void SplitName(const char *name, TCString *first, TCString *second);
	// The semantic id: the semantic (exact, any letter case) when given, else the first table
	// entry the name ends with (case-sensitive), else 0.
	static uint32_t GetSemanticId(const char *name, const char *semantic);
	static int FindSemanticExact(const char *semantic); // id or -1
	static int FindSemanticSuffix(const char *name);    // id or -1

  private:
	ID3DXEffect *m_effect = nullptr;
	TCArray<G_technique_s> *m_techniques = nullptr;
	G_CEffect *m_alternate = nullptr;
};

// One value the graphics library binds to a parameter.
struct G_effect_value_s
{
	CTechniqueParam *param = nullptr;  // whose handle is used
	CTechniqueParam *active = nullptr; // the parameter in the selected technique; only these are sent
	const void *data = nullptr;
	uint32_t size = 0;
};

// A material's binding to one technique of an effect.
class G_CEffectRef
{
  public:
	G_CEffectRef() = default;
	~G_CEffectRef();
	G_CEffectRef(const G_CEffectRef &) = delete;
	G_CEffectRef &operator=(const G_CEffectRef &) = delete;

	// The first technique of the effective table named `name` (any letter case) and its
	// index; null without an effect, a table or a match.
	G_technique_s *FindTechnique(const char *name, int *index);
	void FreeParams();
	// Adds a script value; its bytes are read at every draw until FreeParams or ForgetBlock.
	void AddValue(const G_effect_value_s &v);
	// Every binding drops its script values whose bytes are `block` (its memory is going): those
	// parameters are then not sent, as if no value had been given. Main thread.
	static void ForgetBlock(const void *block);
	// Selects technique `technique` of the effective table. 0 on success; non-zero without an
	// effect or with an index outside the table (nothing selected; the draw goes on without).
	int SelectTechnique();
	// Sends the script values, then the automatic values by semantic id. The result of the
	// last call that sets a parameter by name, else 0; 1 without an effect.
	int SetAutoValues(const D3DXMATRIX *world, IDirect3DBaseTexture9 *diffuse, IDirect3DBaseTexture9 *normal,
	                  IDirect3DBaseTexture9 *cube);
	// The world-dependent matrices only. 0; 1 without an effect.
	int SetMatrices(const D3DXMATRIX *world);

	int32_t technique = 0;
	G_CEffect *effect = nullptr;

  private:
	static void SetMatrixById(ID3DXEffect *fx, CTechniqueParam *p, const D3DXMATRIX &world);

  public:
	G_technique_s *selected = nullptr;
	TCArray<G_effect_value_s> values;
};

extern float g_effectReflectLerp;  // 0.01 at start
extern uint32_t g_effectGeneration; // incremented by each SetAutoValues
