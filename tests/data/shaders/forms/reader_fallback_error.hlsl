// Source the effect reader cannot follow that the compiler refuses too fails with the compiler's
// message.
// fails: PS ps_2_0 undefinedThing
// log: the effect reader cannot follow the source of 'PS'
typedef float4 colour;
colour PS() : COLOR0 { return undefinedThing; }
