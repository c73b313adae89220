// d3d9_device_methods.inl: the IDirect3DDevice9 overrides of d3d9gl::Device (included in the class).
// Platform layer (d3d9). Kept in step with the interface in d3d9.h.
	virtual HRESULT TestCooperativeLevel() override;
	virtual UINT GetAvailableTextureMem() override;
	virtual HRESULT EvictManagedResources() override;
	virtual HRESULT GetDirect3D(IDirect3D9 **ppD3D9) override;
	virtual HRESULT GetDeviceCaps(D3DCAPS9 *pCaps) override;
	virtual HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode) override;
	virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override;
	virtual HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9 *pCursorBitmap) override;
	virtual void SetCursorPosition(int X, int Y, DWORD Flags) override;
	virtual BOOL ShowCursor(BOOL bShow) override;
	virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *pPresentationParameters,
	                                          IDirect3DSwapChain9 **pSwapChain) override;
	virtual HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9 **pSwapChain) override;
	virtual UINT GetNumberOfSwapChains() override;
	virtual HRESULT Reset(D3DPRESENT_PARAMETERS *pPresentationParameters) override;
	virtual HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
	                        const RGNDATA *pDirtyRegion) override;
	virtual HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
	                              IDirect3DSurface9 **ppBackBuffer) override;
	virtual HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS *pRasterStatus) override;
	virtual HRESULT SetDialogBoxMode(BOOL bEnableDialogs) override;
	virtual void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP *pRamp) override;
	virtual void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP *pRamp) override;
	virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
	                              IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle) override;
	virtual HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
	                                    D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9 **ppVolumeTexture,
	                                    HANDLE *pSharedHandle) override;
	virtual HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
	                                  IDirect3DCubeTexture9 **ppCubeTexture, HANDLE *pSharedHandle) override;
	virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
	                                   IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) override;
	virtual HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
	                                  IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) override;
	virtual HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
	                                   DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9 **ppSurface,
	                                   HANDLE *pSharedHandle) override;
	virtual HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
	                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
	                                          BOOL Discard, IDirect3DSurface9 **ppSurface,
	                                          HANDLE *pSharedHandle) override;
	virtual HRESULT UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
	                              IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint) override;
	virtual HRESULT UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
	                              IDirect3DBaseTexture9 *pDestinationTexture) override;
	virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface) override;
	virtual HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9 *pDestSurface) override;
	virtual HRESULT StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
	                            IDirect3DSurface9 *pDestSurface, const RECT *pDestRect,
	                            D3DTEXTUREFILTERTYPE Filter) override;
	virtual HRESULT ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color) override;
	virtual HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
	                                            IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
	virtual HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget) override;
	virtual HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget) override;
	virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) override;
	virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) override;
	virtual HRESULT BeginScene() override;
	virtual HRESULT EndScene() override;
	virtual HRESULT Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z,
	                      DWORD Stencil) override;
	virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
	virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) override;
	virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
	virtual HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) override;
	virtual HRESULT GetViewport(D3DVIEWPORT9 *pViewport) override;
	virtual HRESULT SetMaterial(const D3DMATERIAL9 *pMaterial) override;
	virtual HRESULT GetMaterial(D3DMATERIAL9 *pMaterial) override;
	virtual HRESULT SetLight(DWORD Index, const D3DLIGHT9 *pLight) override;
	virtual HRESULT GetLight(DWORD Index, D3DLIGHT9 *pLight) override;
	virtual HRESULT LightEnable(DWORD Index, BOOL Enable) override;
	virtual HRESULT GetLightEnable(DWORD Index, BOOL *pEnable) override;
	virtual HRESULT SetClipPlane(DWORD Index, const float *pPlane) override;
	virtual HRESULT GetClipPlane(DWORD Index, float *pPlane) override;
	virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
	virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue) override;
	virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9 **ppSB) override;
	virtual HRESULT BeginStateBlock() override;
	virtual HRESULT EndStateBlock(IDirect3DStateBlock9 **ppSB) override;
	virtual HRESULT SetClipStatus(const D3DCLIPSTATUS9 *pClipStatus) override;
	virtual HRESULT GetClipStatus(D3DCLIPSTATUS9 *pClipStatus) override;
	virtual HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) override;
	virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) override;
	virtual HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD *pValue) override;
	virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
	virtual HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD *pValue) override;
	virtual HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
	virtual HRESULT ValidateDevice(DWORD *pNumPasses) override;
	virtual HRESULT SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY *pEntries) override;
	virtual HRESULT GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY *pEntries) override;
	virtual HRESULT SetCurrentTexturePalette(UINT PaletteNumber) override;
	virtual HRESULT GetCurrentTexturePalette(UINT *PaletteNumber) override;
	virtual HRESULT SetScissorRect(const RECT *pRect) override;
	virtual HRESULT GetScissorRect(RECT *pRect) override;
	virtual HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
	virtual BOOL GetSoftwareVertexProcessing() override;
	virtual HRESULT SetNPatchMode(float nSegments) override;
	virtual float GetNPatchMode() override;
	virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
	virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
	                                     UINT NumVertices, UINT startIndex, UINT primCount) override;
	virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
	                                const void *pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
	virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
	                                       UINT PrimitiveCount, const void *pIndexData, D3DFORMAT IndexDataFormat,
	                                       const void *pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
	virtual HRESULT ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
	                                IDirect3DVertexBuffer9 *pDestBuffer, IDirect3DVertexDeclaration9 *pVertexDecl,
	                                DWORD Flags) override;
	virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
	                                        IDirect3DVertexDeclaration9 **ppDecl) override;
	virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) override;
	virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) override;
	virtual HRESULT SetFVF(DWORD FVF) override;
	virtual HRESULT GetFVF(DWORD *pFVF) override;
	virtual HRESULT CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) override;
	virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *pShader) override;
	virtual HRESULT GetVertexShader(IDirect3DVertexShader9 **ppShader) override;
	virtual HRESULT SetVertexShaderConstantF(UINT StartRegister, const float *pConstantData, UINT Vector4fCount) override;
	virtual HRESULT GetVertexShaderConstantF(UINT StartRegister, float *pConstantData, UINT Vector4fCount) override;
	virtual HRESULT SetVertexShaderConstantI(UINT StartRegister, const int *pConstantData, UINT Vector4iCount) override;
	virtual HRESULT GetVertexShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) override;
	virtual HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) override;
	virtual HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) override;
	virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes,
	                                UINT Stride) override;
	virtual HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 **ppStreamData, UINT *pOffsetInBytes,
	                                UINT *pStride) override;
	virtual HRESULT SetStreamSourceFreq(UINT StreamNumber, UINT Setting) override;
	virtual HRESULT GetStreamSourceFreq(UINT StreamNumber, UINT *pSetting) override;
	virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *pIndexData) override;
	virtual HRESULT GetIndices(IDirect3DIndexBuffer9 **ppIndexData) override;
	virtual HRESULT CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) override;
	virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *pShader) override;
	virtual HRESULT GetPixelShader(IDirect3DPixelShader9 **ppShader) override;
	virtual HRESULT SetPixelShaderConstantF(UINT StartRegister, const float *pConstantData, UINT Vector4fCount) override;
	virtual HRESULT GetPixelShaderConstantF(UINT StartRegister, float *pConstantData, UINT Vector4fCount) override;
	virtual HRESULT SetPixelShaderConstantI(UINT StartRegister, const int *pConstantData, UINT Vector4iCount) override;
	virtual HRESULT GetPixelShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) override;
	virtual HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) override;
	virtual HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) override;
	virtual HRESULT DrawRectPatch(UINT Handle, const float *pNumSegs, const D3DRECTPATCH_INFO *pRectPatchInfo) override;
	virtual HRESULT DrawTriPatch(UINT Handle, const float *pNumSegs, const D3DTRIPATCH_INFO *pTriPatchInfo) override;
	virtual HRESULT DeletePatch(UINT Handle) override;
	virtual HRESULT CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9 **ppQuery) override;
