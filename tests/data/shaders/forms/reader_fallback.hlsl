// Source the effect reader cannot follow (a type named by a typedef) is compiled as it stands, and
// the log says so; its register bindings hold as in any other source.
// compile: PS ps_2_0
// log: the effect reader cannot follow the source of 'PS'
// constant: tint 2
// pconst: 2 0 0 1 1
// pixel: 20 20 0000FF
typedef float4 colour;
colour tint : register(c2);
float4 PS() : COLOR0 { return tint; }
