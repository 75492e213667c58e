OziExplorer Track Point File Version 2.1
WGS 84
Altitude is in Feet
Reserved 3
0,2,255,Posiciones
5
nan,1,1,100,0
95,1,0,100,0
1,nan,0,100,0
1e999,1,0,100,0
10,20,0,100,0
-10,-200,1,100,0
11,21,0,-777,0
