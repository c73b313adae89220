// g_effect.cpp: effect creation and its messages, the technique scan (first and after a reset),
// the semantic table, technique selection and the automatic parameter values.
// Subsystem: resources and scene assets. All failures are logged and returned as codes.
#include "gfx/g_effect.h"

#include "gfx/gs_renderState.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_filesearch.h"
#include "sys/s_frame.h"
#include "sys/s_multifile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_set>

// Loads D3DX effects, records what their techniques need and fills those parameters at draw time.
// Create builds the interface and then a table of valid techniques, each with a map of its used
// parameters keyed by handle and tagged with a semantic id. A binding must run SelectTechnique
// before SetAutoValues or SetMatrices, since both walk the parameters of the selected technique.
// Script values go first and stamp their parameters with the current generation, so the automatic
// pass leaves them alone; the rest comes from the shared render state. After a reset the table is
// kept and only its handles are renewed.
float g_effectReflectLerp = 0.01f;
// Raised before it is used, so the first SetAutoValues runs with 1 and a parameter still at its
// initial 0 does not look as if a script had set it.
uint32_t g_effectGeneration = 0;

namespace {

// Several names may share one id; the id alone decides which value SetAutoValues sends.
struct Semantic
{
	const char *name;
	uint32_t id;
};

// Searched in this order: the first entry that fits wins.
const Semantic kSemantics[] = {
    {"txScene", 1},
    {"ColorTexture", 1},
    {"NormalMap", 2},
    {"ReliefMap", 2},
    {"Normal", 2},
    {"EnvironmentNormal", 2},
    {"CubeEnvMap", 3},
    {"ENVIRONMENT", 3},
    {"ReflectLerp", 4},
    {"Lights", 5},
    {"LightFull", 5},
    {"LightView", 6},
    {"LightColor", 7},
    {"LightPos", 10},
    {"Material", 11},
    {"MatFull", 11},
    {"MaterialFull", 11},
    {"MatDiffuse", 12},
    {"MatColor", 12},
    {"MatSpecular", 13},
    {"MatPower", 15},
    {"diffuseTexture", 1},
    {"MeshTexture", 1},
    {"Diffuse", 1},
    {"Time", 39},
    {"WorldViewIT", 52},
    {"ViewProj", 44},
    {"WorldView", 50},
    {"WorldViewInverse", 51},
    {"WorldViewInverseTranspose", 52},
    {"WorldViewProjection", 53},
    {"WorldViewProjectionInverse", 54},
    {"WorldViewProjectionInverseTranspose", 55},
    {"ProjectionInverse", 27},
    {"ProjectionInverseTranspose", 28},
    {"WorldInverse", 48},
    {"WorldInverseTranspose", 49},
    {"ViewInverseTranspose", 43},
    {"ViewInverse", 42},
    {"ViewProjectionInverse", 45},
    {"ViewProjectionInverseTranspose", 46},
    {"ViewProjection", 44},
    {"ProjInverse", 27},
    {"ProjInverseTranspose", 28},
    {"ViewProjInverse", 45},
    {"ViewProjInverseTranspose", 46},
    {"WorldViewProj", 53},
    {"WorldViewProjInverse", 54},
    {"WorldViewProjInverseTranspose", 55},
    {"WorldIT", 49},
    {"WorldI", 48},
    {"Projection", 26},
    {"Proj", 26},
    {"ViewIT", 43},
    {"ViewI", 42},
    {"View", 41},
    {"World", 47},
};
// Adding or removing a name means changing this count too.
static_assert(sizeof(kSemantics) / sizeof(kSemantics[0]) == 57, "57 semantic names");

// CTechniqueParam has no destructor, so the buffers that ScanTechniques took with calloc must be
// freed by hand before the map goes. Inline values have null pointers here, which free ignores.
void FreeParams(G_technique_params *map)
{
	if (!map)
		return;
	for (int i = 0; i < map->Count(); ++i) {
		CTechniqueParam *p = map->GetEntry(i)->value;
		free(p->newValue);
		free(p->sentValue);
		p->newValue = p->sentValue = nullptr;
	}
	delete map;
}

// Keeps normals perpendicular under uneven scaling: a scale of 2 along x becomes 0.5 along x. A
// matrix that cannot be inverted gives the identity.
D3DXMATRIX InverseTranspose(const D3DXMATRIX &m)
{
	D3DXMATRIX inv, out;
	if (!D3DXMatrixInverse(&inv, nullptr, &m))
		D3DXMatrixIdentity(&inv);
	D3DXMatrixTranspose(&out, &inv);
	return out;
}

// Parameter ids that have no automatic value yet.
bool NotDefinedYet(uint32_t id)
{
	// Some of these ids can come out of the table, such as 27 from ProjectionInverse;
	// SetAutoValues logs them and sends nothing. Ids outside this list and without a case of their
	// own are treated like id 0.
	return (id >= 16 && id <= 25) || (id >= 27 && id <= 38) || id == 40 || id == 43 || id == 45 || id == 46 ||
	       id == 48 || id == 51 || id == 54 || id == 55;
}

} // namespace

// ---- names and semantics ----------------------------------------------------------------------

void G_CEffect::SplitName(const char *name, TCString *first, TCString *second)
{
	// strtok_r writes into the text it cuts, so it works on a copy. "g_txBase : Diffuse" gives
	// "g_txBase" and "Diffuse".
	char buf[1024];
	strncpy(buf, name ? name : "", sizeof buf - 1);
	// strncpy adds no terminator when the name fills the space it is given.
	buf[sizeof buf - 1] = 0;
	const char *delims = " :,\t\n";
	char *save = nullptr;
	const char *a = strtok_r(buf, delims, &save);
	// Without a first token there is nothing to continue from, so the second call is skipped.
	const char *b = a ? strtok_r(nullptr, delims, &save) : nullptr;
	if (first)
		first->Set(a);
	if (second)
		second->Set(b);
}

// Does not accept null; GetSemanticId checks for that first.
int G_CEffect::FindSemanticExact(const char *semantic)
{
	for (const Semantic &s : kSemantics)
		if (strcasecmp(s.name, semantic) == 0)
			return int(s.id);
	return -1;
}

// Table order matters because short names are endings of longer ones. "g_mWorldViewProjection"
// passes ViewProj and WorldView, which occur in it but not at its end, and stops at
// WorldViewProjection (53) before the scan reaches ViewProjection (44) or Projection (26).
int G_CEffect::FindSemanticSuffix(const char *name)
{
	const size_t len = strlen(name);
	for (const Semantic &s : kSemantics) {
		const char *at = strstr(name, s.name);
		if (at && at + strlen(s.name) == name + len)
			return int(s.id);
	}
	return -1;
}

// A semantic that is not in the table does not end the search: the name still gets its chance.
// Table ids start at 1, which leaves 0 free to mean none.
uint32_t G_CEffect::GetSemanticId(const char *name, const char *semantic)
{
	if (semantic && *semantic) {
		const int id = FindSemanticExact(semantic);
		if (id >= 0)
			return uint32_t(id);
	}
	if (name && *name) {
		const int id = FindSemanticSuffix(name);
		if (id >= 0)
			return uint32_t(id);
	}
	return 0;
}

CTechniqueParam *CTechniqueParam::FindByName(G_technique_s *technique, const char *name)
{
	if (!technique || !technique->params || !name)
		return nullptr;
	// Walks the map's list instead of looking up a key, because the keys are handles and a name
	// says nothing about them.
	for (auto *n = technique->params->m_values.m_head; n; n = n->next)
		if (n->value.name.Str() && strcasecmp(n->value.name.Str(), name) == 0)
			return &n->value;
	return nullptr;
}

// ---- creation -------------------------------------------------------------------------------

int G_CEffect::Create(IDirect3DDevice9 *device, const char16_t *path)
{
	// The scan needs the new interface, so it runs only after creation has succeeded.
	if (CreateEffect(device, path) != 0)
		return 1;
	ScanTechniques();
	return 0;
}

int G_CEffect::CreateEffect(IDirect3DDevice9 *device, const char16_t *path)
{
	void *where = nullptr;
	unsigned size = 0;
	// The result decides what `where` points to: a wide-character path for a file on disk, or the
	// CMultiFile archive that holds the file.
	const int found = path ? g_fileSearch.Find(path, &where, &size) : SYS_CFileSearch::FOUND_NONE;
	if (found == SYS_CFileSearch::FOUND_NONE)
		return 1;
	// The old interface is released only once the file has been found; a missing file returns
	// above and leaves the effect as it was.
	if (m_effect) {
		m_effect->Release();
		m_effect = nullptr;
	}
	ID3DXBuffer *errors = nullptr;
	HRESULT hr;
	if (found == SYS_CFileSearch::FOUND_DISK) {
		hr = D3DXCreateEffectFromFileW(device, static_cast<const char16_t *>(where), nullptr, nullptr,
		                               D3DXFX_NOT_CLONEABLE, nullptr, &m_effect, &errors);
	} else {
		void *data = nullptr;
		unsigned bytes = 0;
		if (static_cast<CMultiFile *>(where)->Load(path, &data, &bytes)) {
			hr = D3DXCreateEffect(device, data, bytes, nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &m_effect,
			                      &errors);
			// The effect has been built from the bytes by now, so they can go whether or not
			// creation succeeded.
			SYS_FileFree(&data);
		} else {
			hr = D3DXERR_INVALIDDATA;
		}
	}
	if (SUCCEEDED(hr)) {
		// The compiler can return messages with a successful result too, and the buffer must be
		// released in both cases.
		if (errors) {
			S_ConsolePrintf("\nshader-errors:\n%s\n", static_cast<const char *>(errors->GetBufferPointer()));
			errors->Release();
		}
		return 0;
	}
	if (found == SYS_CFileSearch::FOUND_DISK)
		S_ConsolePrintfE(u"CreateEffect[%s]::error\n", path);
	else
		S_ConsolePrintfE(u"CreateEffect[%s]FromMemeory::error\n", path);
	S_ConsolePrintfE("hr = 0x%x\n", unsigned(hr));
	if (hr == D3DERR_INVALIDCALL)
		S_ConsolePrintfE("The method call is invalid. For example, a method's parameter may have an invalid value.\n");
	else if (hr == D3DXERR_INVALIDDATA)
		S_ConsolePrintfE("The data is invalid.\n ");
	else if (hr == E_OUTOFMEMORY)
		S_ConsolePrintfE(" OUTOFMEMORY\n");
	if (errors) {
		S_ConsolePrintfE("%s\n\n\n", static_cast<const char *>(errors->GetBufferPointer()));
		errors->Release();
	}
	// Drops the technique table as well as the interface, so a later successful Create starts with
	// a full first scan instead of renewing handles.
	Destroy();
	S_ConsolePrintfE("CreateEffect::error END\n\n");
	return 1;
}

int G_CEffect::ScanTechniques()
{
	ID3DXEffect *fx = m_effect;
	if (!fx)
		return 0;
	// Entries are updated in place, so pointers to techniques and parameters held by the bindings
	// stay good across a reset.
	if (m_techniques) {
		// After a reset: the same techniques and parameters, new handles, found by name.
		for (int t = 0; t < m_techniques->Count(); ++t) {
			G_technique_s &tech = (*m_techniques)[t];
			const D3DXHANDLE h = fx->GetTechniqueByName(tech.name.Str());
			if (!h) {
				S_ConsolePrintfE("no %s tehnique found !!!\n", tech.name.Str() ? tech.name.Str() : "");
				continue;
			}
			tech.handle = h;
			if (!tech.params)
				continue;
			for (int i = 0; i < tech.params->Count(); ++i) {
				auto *e = tech.params->GetEntry(i);
				const D3DXHANDLE ph = fx->GetParameterByName(nullptr, e->value->name.Str());
				if (ph) {
					e->value->handle = ph;
					// The key must follow the handle, because SelectTechnique looks parameters up
					// by handle.
					e->key = ph;
				}
			}
			// The index is ordered by key and the keys have just changed, so it has to be sorted
			// again before the next lookup. One entry needs no sorting.
			if (tech.params->Count() > 1)
				T_IndexSort<G_technique_params::entry, const char *>::Sort(tech.params->m_index, 0,
				                                                          tech.params->Count() - 1);
		}
		return 0;
	}

	m_techniques = new TCArray<G_technique_s>();
	D3DXEFFECT_DESC ed = {};
	fx->GetDesc(&ed);
	D3DXHANDLE h = nullptr;
	for (;;) {
		D3DXHANDLE next = nullptr;
		if (FAILED(fx->FindNextValidTechnique(h, &next)) || !next)
			break;
		// Moving on before the later checks means that a `continue` below goes to the next
		// technique and does not repeat this one.
		h = next;
		if (fx->ValidateTechnique(h) == D3DERR_INVALIDCALL)
			break;
		G_technique_s entry;
		D3DXTECHNIQUE_DESC td = {};
		if (SUCCEEDED(fx->GetTechniqueDesc(h, &td))) {
			entry.handle = h;
			G_CEffect::SplitName(td.Name, &entry.name, nullptr);
			entry.passes = td.Passes;
		} else {
			S_ConsolePrintfE("\n\nERROR!!!FXTech:[%s] passes:%d ", "", 0);
		}
		if (FAILED(fx->SetTechnique(h)))
			continue;
		entry.params = new G_technique_params();
		// These are the effect's top-level parameters, so the same handle can appear in the maps
		// of several techniques; each map has its own record with its own values.
		for (UINT i = 0; i < ed.Parameters; ++i) {
			const D3DXHANDLE ph = fx->GetParameter(nullptr, i);
			D3DXPARAMETER_DESC pd = {};
			if (FAILED(fx->GetParameterDesc(ph, &pd)))
				continue;
			TCString name, hint;
			G_CEffect::SplitName(pd.Name, &name, &hint);
			// A semantic declared in the effect replaces the hint cut from the name.
			if (pd.Semantic && *pd.Semantic)
				hint.Set(pd.Semantic);
			// Asked for this technique, so its map holds just what it reads and the draw loop
			// stays short.
			if (!fx->IsParameterUsed(ph, h))
				continue;
			if (pd.Type == D3DXPT_FLOAT && name.Str() && strcasecmp(name.Str(), "script") == 0)
				continue;
			if (pd.Bytes == 0 || pd.Type == D3DXPT_PIXELSHADER || pd.Type == D3DXPT_VERTEXSHADER ||
			    pd.Type == D3DXPT_PIXELFRAGMENT || pd.Type == D3DXPT_VERTEXFRAGMENT)
				continue;
			CTechniqueParam *p = entry.params->Add(ph, 16);
			if (!p)
				continue;
			p->handle = ph;
			p->name = name;
			p->size = pd.Bytes;
			p->semanticId = G_CEffect::GetSemanticId(name.Str(), hint.Str());
			// Up to 128 bytes fit inline: two 64-byte matrices stay in the record, three (192
			// bytes) get their own buffers. The zeroed sent buffer makes a non-zero default
			// differ, so it is sent at the first draw.
			if (pd.Bytes > G_EFFECT_VALUE_INLINE) {
				p->newValue = static_cast<uint8_t *>(calloc(1, pd.Bytes + 1));
				p->sentValue = static_cast<uint8_t *>(calloc(1, pd.Bytes + 1));
				// A large value counts as a default once it has been read; the zero test below is
				// for inline values only.
				if (p->newValue && SUCCEEDED(fx->GetValue(ph, p->newValue, pd.Bytes)))
					p->hasDefault = 1;
				else
					S_ConsolePrintfE("get value from effect parameter");
				continue;
			}
			if (pd.Type == D3DXPT_STRING) {
				const char *text = nullptr;
				fx->GetString(ph, &text);
				S_ConsolePrintf("\nGetValue = %s\n", text ? text : "");
			}
			if (SUCCEEDED(fx->GetValue(ph, p->value, pd.Bytes))) {
				// Any non-zero byte leaves a bit set in the sum, so a value of all zero bytes
				// counts as no default.
				unsigned sum = 0;
				for (UINT b = 0; b < pd.Bytes; ++b)
					sum |= p->value[b];
				p->hasDefault = sum != 0;
				// A 64-byte float value needs a second test, on the sum of its numbers. An
				// identity matrix adds up to 4 and keeps its default; one filled with negative
				// zeros has non-zero bytes but adds up to 0 and loses it.
				if (pd.Bytes == 64 && pd.Type == D3DXPT_FLOAT) {
					float total = 0;
					for (int k = 0; k < 16; ++k) {
						float f;
						memcpy(&f, p->value + 4 * k, 4);
						total += f;
					}
					if (total == 0.0f)
						p->hasDefault = 0;
				}
			}
		}
		// The table's entry takes over the parameter map; Destroy frees it.
		m_techniques->Add(entry, 4);
	}
	return 0;
}

// With the table still in place, the next ScanTechniques takes the renewing branch. Until then
// GetEffect returns null, and the binding calls return 1 without drawing on the old handles.
void G_CEffect::Invalidate()
{
	m_alternate = nullptr;
	if (m_effect) {
		m_effect->Release();
		m_effect = nullptr;
	}
}

// The maps go before the table, since deleting the table does not free what its entries point to.
// A second call finds null pointers and does nothing.
int G_CEffect::Destroy()
{
	if (m_techniques) {
		for (int t = 0; t < m_techniques->Count(); ++t)
			FreeParams((*m_techniques)[t].params);
		delete m_techniques;
		m_techniques = nullptr;
	}
	if (m_effect) {
		m_effect->Release();
		m_effect = nullptr;
	}
	return 0;
}

// ---- references -------------------------------------------------------------------------------

G_technique_s *G_CEffectRef::FindTechnique(const char *name, int *index)
{
	TCArray<G_technique_s> *table = effect ? effect->GetTechniqueTable() : nullptr;
	if (!table || !name)
		return nullptr;
	// The pointer returned lies inside the table of the alternate when one is set. Without a match
	// *index keeps its old value.
	for (int i = 0; i < table->Count(); ++i) {
		const char *n = (*table)[i].name.Str();
		if (n && strcasecmp(n, name) == 0) {
			if (index)
				*index = i;
			return &(*table)[i];
		}
	}
	return nullptr;
}

// The bindings that hold script values (few: one per extended material with parameters).
static std::unordered_set<G_CEffectRef *> &BindingsWithValues()
{
	static auto *set = new std::unordered_set<G_CEffectRef *>(); // bindings may go during exit
	return *set;
}

G_CEffectRef::~G_CEffectRef()
{
	// ForgetBlock walks this set, so a binding that is gone must not stay in it.
	BindingsWithValues().erase(this);
}

void G_CEffectRef::FreeParams()
{
	values.SetMax(0);
	BindingsWithValues().erase(this);
}

void G_CEffectRef::AddValue(const G_effect_value_s &v)
{
	// Only the pointer to the bytes is stored, so the block has to outlive the value or be
	// announced through ForgetBlock.
	values.Add(v, 4);
	BindingsWithValues().insert(this);
}

void G_CEffectRef::ForgetBlock(const void *block)
{
	for (G_CEffectRef *ref : BindingsWithValues()) {
		TCArray<G_effect_value_s> &v = ref->values;
		// Closes the gaps in place and keeps the order: with blocks A, B, A, C, forgetting A
		// leaves B, C and a count of 2. Bindings left empty stay in the set, so it does not change
		// while it is being walked.
		int kept = 0;
		for (int i = 0; i < v.Count(); i++)
			if (v[i].data != block)
				v.m_data[kept++] = v[i];
		v.m_count = kept;
	}
}

int G_CEffectRef::SelectTechnique()
{
	// Cleared first, so that each early return leaves nothing selected and SetAutoValues sends no
	// automatic values.
	selected = nullptr;
	ID3DXEffect *fx = effect ? effect->GetEffect() : nullptr;
	TCArray<G_technique_s> *table = effect ? effect->GetTechniqueTable() : nullptr;
	if (!fx)
		return 1;
	// An index outside the table (no valid technique, a shorter alternate table) selects
	// nothing: the draw goes on without the effect.
	if (!table || technique < 0 || technique >= table->Count())
		return 1;
	// Index 0 stands for the first technique valid on the device, so its handle is asked for again
	// at each selection.
	if (technique == 0) {
		D3DXHANDLE first = nullptr;
		if (SUCCEEDED(fx->FindNextValidTechnique(nullptr, &first)) && first)
			(*table)[0].handle = first;
	}
	selected = &(*table)[technique];
	// Links each script value to the parameter of the selected technique that has the same handle.
	// A value whose parameter this technique does not use stays inactive and is not sent.
	for (int i = 0; i < values.Count(); ++i) {
		G_effect_value_s &v = values[i];
		if (!v.active && v.param && selected->params)
			v.active = selected->params->Get(v.param->handle);
	}
	const HRESULT hr = fx->SetTechnique(selected->handle);
	if (FAILED(hr)) {
		S_ConsolePrintfE("set technique error hr=0x%x \n", unsigned(hr));
		D3DXTECHNIQUE_DESC td;
		return int(fx->GetTechniqueDesc(selected->handle, &td));
	}
	return 0;
}

int G_CEffectRef::SetAutoValues(const D3DXMATRIX *world, IDirect3DBaseTexture9 *diffuse,
                                IDirect3DBaseTexture9 *normal, IDirect3DBaseTexture9 *cube)
{
	ID3DXEffect *fx = effect ? effect->GetEffect() : nullptr;
	if (!fx)
		return 1;
	++g_effectGeneration;
	const uint32_t gen = g_effectGeneration;
	for (int i = 0; i < values.Count(); ++i) {
		G_effect_value_s &v = values[i];
		// A value without a parameter ends the list: those after it are not sent either.
		if (!v.param)
			break;
		if (!v.active)
			continue;
		// Only a successful send stamps the parameter; after a failure the automatic pass below
		// may still fill it.
		if (SUCCEEDED(fx->SetValue(v.param->handle, v.data, v.size)))
			v.active->generation = gen;
		else
			S_ConsolePrintfE("from lua effect SetValue %s\n", v.active->name.Str() ? v.active->name.Str() : "");
	}
	if (!selected || !selected->params)
		return 0;

	D3DXMATRIX identity;
	D3DXMatrixIdentity(&identity);
	const D3DXMATRIX &w = world ? *world : identity;
	const G_render_state_s &rs = G_renderState;
	const G_target_options_s *target = rs.target;
	int result = 0;
	// Keeps the bare pointer in the record; the copy itself takes no reference on the texture.
	auto setTexture = [&](CTechniqueParam *p, IDirect3DBaseTexture9 *t) {
		fx->SetTexture(p->handle, t);
		memcpy(p->value, &t, sizeof t);
	};
	for (int i = 0; i < selected->params->Count(); ++i) {
		CTechniqueParam *p = selected->params->GetEntry(i)->value;
		if (p->generation == gen)
			continue; // a script value won
		const uint32_t id = p->semanticId;
		D3DXMATRIX m;
		switch (id) {
		case 1:
			setTexture(p, diffuse);
			break;
		case 2:
			setTexture(p, normal);
			break;
		// Unlike the two cases above, a null cube map is not sent, so the one set before stays.
		case 3:
			if (cube)
				setTexture(p, cube);
			break;
		case 4:
			fx->SetFloat(p->handle, g_effectReflectLerp);
			break;
		case 5:
			// The size is capped by both sides: no more than the parameter holds, and no read past
			// the end of the lights.
			if (target && FAILED(fx->SetValue(p->handle, target->lights,
			                                  std::min<uint32_t>(p->size, sizeof target->lights))))
				S_ConsolePrintfE("EUA_LightFull %s\n", p->name.Str() ? p->name.Str() : "");
			break;
		case 6: {
			// Takes a point 10 units back on the z axis through the view matrix and flips its z.
			// With an identity view (0, 0, -10) becomes (0, 0, 10). It is set by a fixed name, not
			// by the parameter's handle.
			D3DXVECTOR4 v(0, 0, -10, 1), out;
			D3DXVec4Transform(&out, &v, &rs.view);
			out.z = -out.z;
			result = int(fx->SetVector("g_vLightView", &out));
			break;
		}
		case 7:
			if (target && target->active_light_ptr) {
				const D3DCOLORVALUE &c = target->active_light_ptr->Diffuse;
				const D3DXVECTOR4 v(c.r, c.g, c.b, c.a);
				result = int(fx->SetVector("g_vLightColor", &v));
			} else {
				S_ConsolePrintfE("EUA_vLightColor: no active light!!!\n");
			}
			break;
		case 10:
			if (target && target->active_light_ptr) {
				D3DXVECTOR4 v;
				memcpy(&v, &target->active_light_ptr->Position, sizeof v);
				result = int(fx->SetVector("LightPos", &v));
			} else {
				S_ConsolePrintfE("EUA_vLightPos: no active light!!!\n");
			}
			break;
		case 11:
			if (target && target->cache_material &&
			    FAILED(fx->SetValue(p->handle, &target->cache_colours,
			                        std::min<uint32_t>(p->size, sizeof target->cache_colours))))
				S_ConsolePrintfE("EUA_MatFull %s\n", p->name.Str() ? p->name.Str() : "");
			break;
		case 12:
			// The cached colours are used only while a cached material is set; otherwise the
			// parameter keeps its last value.
			if (target && target->cache_material) {
				const D3DCOLORVALUE &c = target->cache_colours.Diffuse;
				const D3DXVECTOR4 v(c.r, c.g, c.b, c.a);
				result = int(fx->SetVector("g_vMatColor", &v));
			}
			break;
		case 13:
			if (target && target->cache_material) {
				const D3DCOLORVALUE &c = target->cache_colours.Specular;
				const D3DXVECTOR4 v(c.r, c.g, c.b, c.a);
				result = int(fx->SetVector("g_vMatSpecular", &v));
			}
			break;
		case 15:
			if (target && target->cache_material)
				result = int(fx->SetFloat("g_vMatPower", target->cache_colours.Power));
			break;
		case 26:
			fx->SetMatrix(p->handle, &rs.projection);
			break;
		case 39:
			fx->SetFloat(p->handle, g_frame.fGlobalTime);
			break;
		case 41:
			fx->SetMatrix(p->handle, &rs.view);
			break;
		case 42:
			// A view that cannot be inverted is replaced by the identity.
			if (!D3DXMatrixInverse(&m, nullptr, &rs.view))
				D3DXMatrixIdentity(&m);
			fx->SetMatrix(p->handle, &m);
			break;
		case 44:
		case 47:
		case 49:
		case 50:
		case 52:
		case 53:
			// Shared with SetMatrices, so a full pass and a matrix-only pass give the same result
			// for the same world.
			SetMatrixById(fx, p, w);
			break;
		default:
			if (NotDefinedYet(id)) {
				S_ConsolePrintfE("arg not defined YET %d\n", int(id));
				break;
			}
			// Effect defaults are sent only when they differ from the last value sent, which saves
			// a call per draw. NTab is left out here and, having a default, is not reported below
			// either.
			if (p->hasDefault && !(p->name.Str() && strcmp(p->name.Str(), "NTab") == 0)) {
				if (memcmp(p->Value(), p->Sent(), p->size) != 0) {
					if (SUCCEEDED(fx->SetValue(p->handle, p->Value(), p->size)))
						memcpy(p->Sent(), p->Value(), p->size);
					else
						S_ConsolePrintfE("auto effect1 SetValue %s\n", p->name.Str() ? p->name.Str() : "");
				}
			} else if (!p->hasDefault) {
				S_ConsolePrintfE("EFFECT SET:param %s NOT SET (technique%s)\n", p->name.Str() ? p->name.Str() : "",
				                 selected->name.Str() ? selected->name.Str() : "");
			}
			break;
		}
	}
	return result;
}

// World comes first in each product because D3DX multiplies row vectors from the left. Ids without
// a case return before anything is set.
void G_CEffectRef::SetMatrixById(ID3DXEffect *fx, CTechniqueParam *p, const D3DXMATRIX &w)
{
	const G_render_state_s &rs = G_renderState;
	D3DXMATRIX m, t;
	switch (p->semanticId) {
	case 44: // world x projection, as the engine has always sent it
		D3DXMatrixMultiply(&m, &w, &rs.projection);
		break;
	case 47:
		m = w;
		break;
	case 49:
		m = InverseTranspose(w);
		break;
	case 50:
		D3DXMatrixMultiply(&m, &w, &rs.view);
		break;
	case 52:
		D3DXMatrixMultiply(&t, &w, &rs.view);
		// The inverse transpose is taken of the finished world-view product, so normals end up in
		// view space.
		m = InverseTranspose(t);
		break;
	case 53:
		D3DXMatrixMultiply(&t, &w, &rs.view);
		D3DXMatrixMultiply(&m, &t, &rs.projection);
		break;
	default:
		return;
	}
	fx->SetMatrix(p->handle, &m);
}

// For draws where only the world has changed. It relies on an earlier SelectTechnique and neither
// sends script values nor raises the generation.
int G_CEffectRef::SetMatrices(const D3DXMATRIX *world)
{
	ID3DXEffect *fx = effect ? effect->GetEffect() : nullptr;
	if (!fx)
		return 1;
	if (!selected || !selected->params)
		return 0;
	D3DXMATRIX identity;
	D3DXMatrixIdentity(&identity);
	for (int i = 0; i < selected->params->Count(); ++i) {
		CTechniqueParam *p = selected->params->GetEntry(i)->value;
		const uint32_t id = p->semanticId;
		// Semantics that do not depend on the world and lie below 44, such as the view (41) or its
		// inverse (42), are skipped.
		if (id < 44 || id > 55)
			continue;
		// Of 44 to 55 this leaves 44, 47, 49, 50, 52 and 53, exactly the cases SetMatrixById
		// handles. A new matrix must be taken off this list and off NotDefinedYet.
		if (id == 45 || id == 46 || id == 48 || id == 51 || id == 54 || id == 55)
			S_ConsolePrintfE("arg not defined YET %d\n", int(id));
		else
			SetMatrixById(fx, p, world ? *world : identity);
	}
	return 0;
}
