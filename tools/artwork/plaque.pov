// The name plaque: a brushed aluminium plate with engraved, paint-filled
// lettering and four screws, seen from straight ahead.
#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 charset utf8 }
#include "common.inc"
#include "shapes.inc"

#ifndef (FontBold) #declare FontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; #end
#ifndef (FontPlain) #declare FontPlain = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; #end

camera { orthographic location <0, 0, -10> look_at <0, 0, 0> right x * 5 up y * 2 }
background { rgbt <0, 0, 0, 1> }
light_source { <-6, 7, -10> rgb 0.9 area_light x * 4, y * 4, 4, 4 adaptive 1 jitter }
light_source { <5, -3, -10> rgb 0.25 }
light_source { <0, 0, -30> rgb 0.25 }

#declare Paint = texture { pigment { rgb <0.015, 0.015, 0.017> } finish { diffuse 0.6 specular 0.2 roughness 0.03 } }
#declare RedPaint = texture { pigment { rgb <0.69, 0.056, 0.019> } finish { diffuse 0.8 specular 0.2 roughness 0.03 } }

// Centres a text object on the origin.
#macro Centred(T)
    #local Lo = min_extent(T);
    #local Hi = max_extent(T);
    object { T translate -(Lo + Hi) / 2 * <1, 1, 0> }
#end

#declare Word = Centred(text { ttf FontBold "morvek" 0.04, 0 scale <0.62, 0.62, 1> })
#declare Accent = Centred(text { ttf FontBold "one" 0.04, 0 scale <0.62, 0.62, 1> })
#declare Sub = Centred(text { ttf FontPlain "A C I D   B A S S   S Y N T H E S I Z E R" 0.04, 0 scale <0.17, 0.17, 1> })

#declare WordWidth = max_extent(Word).x - min_extent(Word).x;
#declare AccentWidth = max_extent(Accent).x - min_extent(Accent).x;
#declare Gap = 0.12;
#declare Left = -(WordWidth + Gap + AccentWidth) / 2;

#declare Engraving = union {
    object { Word translate <Left + WordWidth / 2, 0.22, -0.2> texture { Paint } }
    object { Accent translate <Left + WordWidth + Gap + AccentWidth / 2, 0.22, -0.2> texture { RedPaint } }
    object { Sub translate <0, -0.52, -0.2> texture { Paint } }
    box { <-1.9, -0.29, -0.2>, <1.9, -0.265, -0.165> texture { RedPaint } }
}

#declare Plate = object {
    Round_Box(<-2.46, -0.96, -0.18>, <2.46, 0.96, 0.1>, 0.1, 0)
    texture { BrushedAluminium }
}
difference { object { Plate } object { Engraving } }

// A countersunk cross-head screw.
#declare Screw = difference {
    sphere { 0, 0.13 scale <1, 1, 0.45> translate z * -0.17 }
    box { <-0.1, -0.018, -0.4>, <0.1, 0.018, -0.2> }
    box { <-0.018, -0.1, -0.4>, <0.018, 0.1, -0.2> }
    texture { Nickel }
}
#for (sx, -1, 1, 2)
#for (sy, -1, 1, 2)
object { Screw rotate z * (20 + 35 * sx + 17 * sy) translate <sx * 2.2, sy * 0.7, 0> }
#end
#end
