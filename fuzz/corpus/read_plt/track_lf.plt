OziExplorer Track Point File Version 2.0
WGS 84
Altitude is in Feet
Reserved 3
0,2,255,Sin segmentos
0
-12.5,-77.25,0,100,46187.5
-12.501,-77.251,0,-777
