// d3dx9shader_table.cpp: ID3DXConstantTable over the constant records of a compiled blob.
// Platform layer (d3dx). Values are packed into float4 registers as the Windows D3DX packs
// them and written with SetVertexShaderConstantF/SetPixelShaderConstantF (or the test writer).
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/d3dx/d3dx9unknown.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Presents the constant records of a compiled shader blob as a table of handles and turns typed
// values into float4 register writes. Init copies and parses the blob, then builds a record per
// constant and per array element; a handle is the address of such a record. A setter resolves its
// handle or name, converts its input to floats, lays them out in a scratch register array by way
// of SetScalars, SetVectorArray or SetMatrices, and passes that to Write, which picks the vertex
// or pixel call or the installed writer. Init has to succeed before the table is used.
D3DXShaderConstantWriter constantWriter = nullptr;

const GUID kIIDConstantTable = {0xab3c758f, 0x093e, 0x4356, {0xb7, 0x62, 0x4d, 0xb1, 0x8f, 0x1b, 0x3a, 0x01}};

// One constant or one array element. The records in elements belong to the table's m_recs and are
// not freed from here. desc.Name points into name, so a record must not be copied or moved once
// Init has set it.
struct ConstRec
{
	std::string name;
	D3DXCONSTANT_DESC desc;
	const float *defaults; // registerCount float4s, or null
	std::vector<ConstRec *> elements;
};

class CConstantTable final : public D3DX_CUnknown<ID3DXConstantTable, kIIDConstantTable, IID_ID3DXBuffer>
{
  public:
	bool Init(const DWORD *code)
	{
		D3D9ShaderBlob view;
		// The caller gives no length, so this first parse is what supplies totalSize, a byte count
		// that is divided by 4 to size the copy.
		if (!D3D9_ParseShaderBlob(code, SIZE_MAX, &view))
			return false;
		m_blob.assign(code, code + view.totalSize / 4);
		// Parsed again over the copy so that m_view, and the defaults taken from it below, refer
		// to m_blob and not to the caller's memory, which may go away after this call.
		if (!D3D9_ParseShaderBlob(m_blob.data(), m_blob.size() * 4, &m_view))
			return false;
		for (uint32_t i = 0; i < m_view.constantCount; ++i) {
			const D3D9ShaderBlobConstant &c = m_view.constants[i];
			ConstRec *top = NewRec(m_view.String(c.name));
			D3DXCONSTANT_DESC &d = top->desc;
			d.RegisterSet = D3DXREGISTER_SET(c.registerSet);
			d.RegisterIndex = c.registerIndex;
			d.RegisterCount = c.registerCount;
			d.Class = D3DXPARAMETER_CLASS(c.klass);
			d.Type = D3DXPARAMETER_TYPE(c.type);
			d.Rows = c.rows;
			d.Columns = c.columns;
			d.Elements = std::max(1u, c.elements);
			d.Bytes = c.bytes;
			top->defaults = m_view.Defaults(c);
			d.DefaultValue = top->defaults;
			m_top.push_back(top);
			if (d.Elements > 1) {
				// Registers are shared out evenly. 12 registers over 3 elements give per = 4, so
				// element 2 starts 8 registers in and its defaults start 4 * 2 * 4 = 32 floats in.
				const UINT per = std::max(1u, d.RegisterCount / d.Elements);
				for (UINT e = 0; e < d.Elements; ++e) {
					ConstRec *el = NewRec(top->name);
					el->desc = d;
					el->desc.Elements = 1;
					el->desc.RegisterIndex = d.RegisterIndex + e * per;
					el->desc.RegisterCount = per;
					el->desc.Bytes = d.Bytes / d.Elements;
					el->defaults = top->defaults ? top->defaults + 4 * e * per : nullptr;
					el->desc.DefaultValue = el->defaults;
					top->elements.push_back(el);
				}
			}
		}
		// Names are attached last because the element records were filled by copying the whole
		// array's desc; here each record gets a pointer to its own string.
		for (auto &r : m_recs)
			r->desc.Name = r->name.c_str();
		return true;
	}

	// ID3DXBuffer: the compiled blob.
	LPVOID GetBufferPointer() override { return m_blob.data(); }
	DWORD GetBufferSize() override { return DWORD(m_blob.size() * 4); }

	HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *pDesc) override
	{
		if (!pDesc)
			return D3DERR_INVALIDCALL;
		pDesc->Creator = "fire HLSL compiler (glslang, SPIRV-Cross)";
		pDesc->Version = m_view.shaderVersion;
		pDesc->Constants = UINT(m_top.size());
		return S_OK;
	}
	HRESULT GetConstantDesc(D3DXHANDLE h, D3DXCONSTANT_DESC *pDesc, UINT *pCount) override
	{
		const ConstRec *r = Resolve(h);
		if (!r)
			return D3DERR_INVALIDCALL;
		// *pCount comes in as the room at pDesc. With 0 nothing is copied, yet the call succeeds
		// and still reports a count of 1.
		if (pDesc && (!pCount || *pCount >= 1))
			*pDesc = r->desc;
		if (pCount)
			*pCount = 1;
		return S_OK;
	}
	UINT GetSamplerIndex(D3DXHANDLE h) override
	{
		const ConstRec *r = Resolve(h);
		return r && r->desc.RegisterSet == D3DXRS_SAMPLER ? r->desc.RegisterIndex : UINT(-1);
	}
	D3DXHANDLE GetConstant(D3DXHANDLE h, UINT index) override
	{
		// A null handle means the top level, so a caller can step index up from 0 until null comes
		// back.
		if (!h)
			return index < m_top.size() ? Handle(m_top[index]) : nullptr;
		// Struct members are not kept; an array answers with its elements, as GetConstantElement.
		return GetConstantElement(h, index);
	}
	D3DXHANDLE GetConstantByName(D3DXHANDLE h, LPCSTR name) override
	{
		if (h || !name)
			return nullptr; // struct members are not kept
		return Handle(FindByName(name));
	}
	D3DXHANDLE GetConstantElement(D3DXHANDLE h, UINT index) override
	{
		const ConstRec *r = Resolve(h);
		if (!r || index >= r->elements.size())
			return nullptr;
		return Handle(r->elements[index]);
	}

	HRESULT SetDefaults(LPDIRECT3DDEVICE9 dev) override
	{
		for (const ConstRec *r : m_top) {
			if (!r->defaults || r->desc.RegisterSet != D3DXRS_FLOAT4)
				continue;
			const HRESULT hr = Write(dev, r->desc.RegisterIndex, r->defaults, r->desc.RegisterCount);
			if (FAILED(hr))
				return hr;
		}
		return S_OK;
	}
	HRESULT SetValue(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, LPCVOID data, UINT bytes) override
	{
		const ConstRec *r = Resolve(h);
		if (!r || !data)
			return D3DERR_INVALIDCALL;
		std::vector<float> v(bytes / 4);
		for (size_t i = 0; i < v.size(); ++i) {
			int32_t n;
			memcpy(&n, static_cast<const uint8_t *>(data) + 4 * i, 4);
			// Int and bool constants take INT/BOOL data; everything else is float.
			if (r->desc.Type == D3DXPT_INT)
				v[i] = float(n);
			else if (r->desc.Type == D3DXPT_BOOL)
				v[i] = n ? 1.0f : 0.0f;
			else
				memcpy(&v[i], &n, 4);
		}
		return SetScalars(dev, r, v.data(), UINT(v.size()));
	}
	HRESULT SetBool(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, BOOL b) override
	{
		return SetBoolArray(dev, h, &b, 1);
	}
	HRESULT SetBoolArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const BOOL *pb, UINT count) override
	{
		if (!pb)
			return D3DERR_INVALIDCALL;
		std::vector<float> v(count);
		for (UINT i = 0; i < count; ++i)
			v[i] = pb[i] ? 1.0f : 0.0f;
		return SetScalars(dev, Resolve(h), v.data(), count);
	}
	HRESULT SetInt(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, INT n) override { return SetIntArray(dev, h, &n, 1); }
	HRESULT SetIntArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const INT *pn, UINT count) override
	{
		if (!pn)
			return D3DERR_INVALIDCALL;
		std::vector<float> v(count);
		for (UINT i = 0; i < count; ++i)
			v[i] = float(pn[i]);
		return SetScalars(dev, Resolve(h), v.data(), count);
	}
	HRESULT SetFloat(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, FLOAT f) override
	{
		return SetScalars(dev, Resolve(h), &f, 1);
	}
	HRESULT SetFloatArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const FLOAT *pf, UINT count) override
	{
		if (!pf)
			return D3DERR_INVALIDCALL;
		return SetScalars(dev, Resolve(h), pf, count);
	}
	HRESULT SetVector(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXVECTOR4 *v) override
	{
		return SetVectorArray(dev, h, v, 1);
	}
	// One vector per element (scalars take .x), as D3DX does for float4[] and float[] alike.
	HRESULT SetVectorArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXVECTOR4 *v, UINT count) override
	{
		const ConstRec *r = Resolve(h);
		// The class test relies on scalar and vector being the lowest values of the enum, so
		// matrices, structs and objects are refused.
		if (!r || !v || !Numeric(r) || r->desc.Class > D3DXPC_VECTOR)
			return D3DERR_INVALIDCALL;
		const D3DXCONSTANT_DESC &d = r->desc;
		const UINT per = std::max(1u, d.RegisterCount / d.Elements);
		const UINT n = std::min(count, d.Elements);
		if (n == 0)
			return S_OK;
		std::vector<float> regs(size_t(d.RegisterCount) * 4, 0.0f);
		// Each element starts on its own register: a float[4] given two vectors takes v[0].x into
		// lane 0 of its first register and v[1].x into lane 0 of its second.
		for (UINT e = 0; e < n; ++e)
			for (UINT c = 0; c < std::min(4u, d.Columns); ++c)
				regs[size_t(e * per) * 4 + c] = (&v[e].x)[c];
		// The range ends at the first register of the last element given. With per = 1 and n = 2
		// that is 2 registers, and later elements keep their old values.
		return Write(dev, d.RegisterIndex, regs.data(), (n - 1) * per + 1);
	}
	HRESULT SetMatrix(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXMATRIX *m) override
	{
		// &m acts as a pointer list with one entry, so a null m shows up as a null pm[0] and is
		// refused in SetMatrices.
		return SetMatrices(dev, Resolve(h), &m, 1, false, false);
	}
	HRESULT SetMatrixArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXMATRIX *m, UINT count) override
	{
		return SetMatrices(dev, Resolve(h), &m, count, false, true);
	}
	HRESULT SetMatrixPointerArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXMATRIX **pm,
	                              UINT count) override
	{
		return SetMatrices(dev, Resolve(h), pm, count, false, false);
	}
	HRESULT SetMatrixTranspose(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXMATRIX *m) override
	{
		return SetMatrices(dev, Resolve(h), &m, 1, true, false);
	}
	HRESULT SetMatrixTransposeArray(LPDIRECT3DDEVICE9 dev, D3DXHANDLE h, const D3DXMATRIX *m,
	                                UINT count) override
	{
		return SetMatrices(dev, Resolve(h), &m, count, true, true);
	}

  private:
	~CConstantTable() override = default;

	// Records are allocated one by one so that their addresses survive the growth of m_recs;
	// handles, m_top and the element lists all depend on that.
	ConstRec *NewRec(const std::string &name)
	{
		m_recs.emplace_back(new ConstRec());
		ConstRec *r = m_recs.back().get();
		r->name = name;
		r->desc = D3DXCONSTANT_DESC();
		r->defaults = nullptr;
		return r;
	}
	static D3DXHANDLE Handle(const ConstRec *r) { return reinterpret_cast<D3DXHANDLE>(r); }
	static bool Numeric(const ConstRec *r) { return r && r->desc.RegisterSet == D3DXRS_FLOAT4; }

	// A handle of this table, else the handle taken as a name ("name" or "name[i]").
	const ConstRec *Resolve(D3DXHANDLE h) const
	{
		if (!h)
			return nullptr;
		// Addresses are compared before h is read as text, because a real handle does not point at
		// characters. h must therefore be a handle of this table or a NUL-terminated name.
		for (const auto &r : m_recs)
			if (Handle(r.get()) == h)
				return r.get();
		return FindByName(h);
	}
	const ConstRec *FindByName(const char *name) const
	{
		std::string base(name);
		long index = -1;
		const size_t br = base.find('[');
		if (br != std::string::npos) {
			char *end = nullptr;
			index = strtol(base.c_str() + br + 1, &end, 10);
			// "bones[2]" gives the base "bones" and index 2. Text after the bracket, as in
			// "m[0].x", or a negative index makes the whole lookup fail.
			if (!end || *end != ']' || end[1] != 0 || index < 0)
				return nullptr;
			base.resize(br);
		}
		for (const ConstRec *r : m_top) {
			if (r->name != base)
				continue;
			if (index < 0)
				return r;
			return size_t(index) < r->elements.size() ? r->elements[index] : nullptr;
		}
		return nullptr;
	}

	HRESULT Write(LPDIRECT3DDEVICE9 dev, UINT start, const float *data, UINT count) const
	{
		if (!dev)
			return D3DERR_INVALIDCALL;
		const bool pixel = m_view.stage == D3D9_SHADER_STAGE_PIXEL;
		if (constantWriter)
			return constantWriter(dev, pixel, start, data, count);
		return pixel ? dev->SetPixelShaderConstantF(start, data, count)
		             : dev->SetVertexShaderConstantF(start, data, count);
	}

	// Values in HLSL order (element, row, column) packed into the constant's registers.
	HRESULT SetScalars(LPDIRECT3DDEVICE9 dev, const ConstRec *r, const float *v, UINT count) const
	{
		if (!Numeric(r))
			return D3DERR_INVALIDCALL;
		const D3DXCONSTANT_DESC &d = r->desc;
		const UINT per = std::max(1u, d.RegisterCount / d.Elements);
		// Lanes that get no value stay 0 and are sent along with their register: a float3 given
		// two values sends z and w as 0.
		std::vector<float> regs(size_t(d.RegisterCount) * 4, 0.0f);
		UINT idx = 0, last = 0;
		bool any = false;
		// A struct is filled without regard to rows or columns. 6 values go into registers 0 and
		// 1, with last = (6 - 1) / 4 = 1.
		if (d.Class == D3DXPC_STRUCT) {
			for (; idx < count && idx < d.RegisterCount * 4; ++idx)
				regs[idx] = v[idx];
			any = idx > 0;
			last = any ? (idx - 1) / 4 : 0;
		} else {
			for (UINT e = 0; e < d.Elements && idx < count; ++e)
				for (UINT row = 0; row < d.Rows && idx < count; ++row)
					for (UINT col = 0; col < d.Columns && idx < count; ++col, ++idx) {
						const bool byColumn = d.Class == D3DXPC_MATRIX_COLUMNS;
						// For a column-major 4x3 constant with per = 3, value 5 is row 1, column
						// 2, and goes to register 2, lane 1, which is regs[9].
						const UINT reg = e * per + (byColumn ? col : row);
						const UINT lane = byColumn ? row : col;
						// A constant can have fewer registers than its shape needs. Such values
						// are dropped, but continue still advances idx, so the values after them
						// keep their places.
						if (reg >= d.RegisterCount || lane >= 4)
							continue;
						regs[size_t(reg) * 4 + lane] = v[idx];
						last = std::max(last, reg);
						any = true;
					}
		}
		if (!any)
			return S_OK;
		// Registers after last are not sent, so a short array update leaves the remaining elements
		// alone.
		return Write(dev, d.RegisterIndex, regs.data(), last + 1);
	}

	// Matrices (4x4, row order) into a matrix constant: a column_major constant takes a column
	// per register. `transpose` swaps that. `contiguous`: pm[0] points at `count` matrices.
	HRESULT SetMatrices(LPDIRECT3DDEVICE9 dev, const ConstRec *r, const D3DXMATRIX *const *pm, UINT count,
	                    bool transpose, bool contiguous) const
	{
		if (!Numeric(r) || !pm || !pm[0])
			return D3DERR_INVALIDCALL;
		const D3DXCONSTANT_DESC &d = r->desc;
		auto matrixAt = [&](UINT e) -> const D3DXMATRIX * { return contiguous ? pm[0] + e : pm[e]; };
		if (d.Class != D3DXPC_MATRIX_ROWS && d.Class != D3DXPC_MATRIX_COLUMNS) {
			// Vectors and scalars take the matrices' floats in order, as D3DX does.
			std::vector<float> v;
			for (UINT e = 0; e < count; ++e) {
				const D3DXMATRIX *m = matrixAt(e);
				if (!m)
					return D3DERR_INVALIDCALL;
				for (int i = 0; i < 16; ++i)
					v.push_back(transpose ? m->m[i % 4][i / 4] : m->m[i / 4][i % 4]);
			}
			return SetScalars(dev, r, v.data(), UINT(v.size()));
		}
		const UINT per = std::max(1u, d.RegisterCount / d.Elements);
		const UINT n = std::min(count, d.Elements);
		if (n == 0)
			return S_OK;
		std::vector<float> regs(size_t(d.RegisterCount) * 4, 0.0f);
		const bool byColumn = d.Class == D3DXPC_MATRIX_COLUMNS;
		for (UINT e = 0; e < n; ++e) {
			const D3DXMATRIX *m = matrixAt(e);
			// Nothing has been written yet, so a null entry refuses the whole set and not just the
			// matrices from there on.
			if (!m)
				return D3DERR_INVALIDCALL;
			for (UINT row = 0; row < std::min(4u, d.Rows); ++row)
				for (UINT col = 0; col < std::min(4u, d.Columns); ++col) {
					const UINT reg = e * per + (byColumn ? col : row);
					if (reg < d.RegisterCount)
						regs[size_t(reg) * 4 + (byColumn ? row : col)] =
						    transpose ? m->m[col][row] : m->m[row][col];
				}
		}
		return Write(dev, d.RegisterIndex, regs.data(), n * per);
	}

	// Backs m_view and the defaults pointers in the records, so it must not be resized or replaced
	// after Init.
	std::vector<DWORD> m_blob;
	D3D9ShaderBlob m_view;
	std::vector<std::unique_ptr<ConstRec>> m_recs;
	// Not owning, and in blob order, which is the order GetConstant's index follows.
	std::vector<ConstRec *> m_top;
};

} // namespace

ID3DXConstantTable *D3DX_NewConstantTable(const DWORD *blob)
{
	auto *t = new (std::nothrow) CConstantTable();
	if (!t)
		return nullptr;
	if (!t->Init(blob)) {
		t->Release();
		return nullptr;
	}
	return t;
}

// Unpacks the blob into a description, fills the gaps and builds the blob anew. v refers to the
// old words, so what it describes is copied into d before *blob is assigned. defaultOf has to hold
// a callable target.
bool D3DX_AddShaderDefaults(std::vector<DWORD> *blob, const D3DXShaderDefaultSource &defaultOf)
{
	D3D9ShaderBlob v;
	if (!D3D9_ParseShaderBlob(blob->data(), blob->size() * sizeof(DWORD), &v))
		return false;
	D3D9ShaderBlobDesc d;
	d.stage = v.stage;
	d.shaderVersion = v.shaderVersion;
	d.flags = v.flags;
	d.glsl.assign(v.glsl, v.glslSize);
	if (v.globalBlockName)
		d.globalBlockName = v.globalBlockName;
	d.globalBlockSize = v.globalBlockSize;
	d.floatRegisterCount = v.floatRegisterCount;
	d.runs.reserve(v.runCount);
	for (uint32_t i = 0; i < v.runCount; ++i)
		d.runs.push_back({v.runs[i].reg, v.runs[i].glOffset, v.runs[i].components, v.runs[i].kind});
	for (uint32_t i = 0; i < v.samplerCount; ++i)
		d.samplers.push_back({v.samplers[i].stage, v.String(v.samplers[i].name), v.samplers[i].textureType});
	for (uint32_t i = 0; i < v.attribCount; ++i)
		d.attribs.push_back(
		    {v.attribs[i].usage, v.attribs[i].usageIndex, v.String(v.attribs[i].name), v.attribs[i].components});
	bool added = false;
	for (uint32_t i = 0; i < v.constantCount; ++i) {
		const D3D9ShaderBlobConstant &c = v.constants[i];
		D3D9ShaderBlobDesc::Constant k{v.String(c.name), c.registerSet, c.registerIndex, c.registerCount, c.klass,
		                               c.type, c.rows, c.columns, c.elements, c.bytes, {}};
		// Defaults already in the blob win; defaultOf is asked about float4 constants that have
		// none.
		if (const float *f = v.Defaults(c))
			k.defaults.assign(f, f + size_t(c.registerCount) * 4);
		else if (c.registerSet == D3DXRS_FLOAT4 &&
		         defaultOf(k.name.c_str(), D3DXPARAMETER_CLASS(c.klass), c.registerCount, &k.defaults))
			added = true;
		// A constant ends up with no defaults or with four floats per register: 3 floats for one
		// register are padded with a zero to 4, and 20 floats for four registers are cut to 16.
		k.defaults.resize(k.defaults.empty() ? 0 : size_t(c.registerCount) * 4, 0.0f);
		d.constants.push_back(std::move(k));
	}
	if (added)
		*blob = D3D9_BuildShaderBlob(d);
	return true;
}

// Reaches tables that already exist too, since Write reads the pointer on each call. Null goes
// back to the device calls.
void D3DX_SetShaderConstantWriter(D3DXShaderConstantWriter writer)
{
	constantWriter = writer;
}
