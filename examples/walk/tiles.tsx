<?xml version="1.0" encoding="UTF-8"?>
<!-- Eight ground tiles; water, stone wall, tree and rock block the way. -->
<tileset version="1.10" name="meadow" tilewidth="32" tileheight="32" tilecount="8" columns="4">
 <image source="tiles.png" width="128" height="64"/>
 <tile id="4"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="5"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="6"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="7"><properties><property name="collide" type="bool" value="true"/></properties></tile>
</tileset>
