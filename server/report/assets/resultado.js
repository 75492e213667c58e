/* SPDX-License-Identifier: MIT */
/* The result page's drawings made to move, for a mouse, a finger and the keyboard: the
   profile read out where it is pointed at (distance, altitude, grade) with the same point
   marked on the map; a climb's row shown on both; the map zoomed and moved. With the
   operator's tiles the map is drawn on them with Leaflet, served by the service as this
   script is. Without scripts the page stays as the service wrote it. Written for the
   program's embedded web view too (Chromium 102): no modules, nothing newer than ES2019. */
(function () {
  'use strict';

  var datos = document.getElementById('datos-ruta');
  if (!datos || !document.querySelector) return;
  var ruta = JSON.parse(datos.textContent);
  var SVG = 'http://www.w3.org/2000/svg';

  function numeros(texto) {
    return texto.split(' ').map(Number);
  }

  function elemento(nombre, atributos, padre) {
    var e = document.createElementNS(SVG, nombre);
    Object.keys(atributos).forEach(function (k) { e.setAttribute(k, atributos[k]); });
    if (padre) padre.appendChild(e);
    return e;
  }

  function decimal(valor, decimales) {
    return valor.toFixed(decimales);
  }

  /* ---- The route read at a distance ---- */

  // The profile's altitude and grade at km: linear between its points; the grade of the
  // stretch that holds km (a segment's gap, two points at one distance, has none).
  function perfilEn(km) {
    var p = ruta.perfil;
    if (!p.length) return null;
    var i = 1;
    while (i < p.length - 1 && p[i][0] < km) i++;
    if (p.length === 1) return { km: km, m: p[0][1], pendiente: null };
    var a = p[i - 1], b = p[i];
    var tramo = b[0] - a[0];
    var w = tramo > 0 ? Math.min(1, Math.max(0, (km - a[0]) / tramo)) : 1;
    return {
      km: km,
      m: a[1] + (b[1] - a[1]) * w,
      pendiente: tramo > 0 ? (b[1] - a[1]) / (tramo * 1000) * 100 : null
    };
  }

  // The position [lat, lon] at km along the map's line; in a gap between segments, the end
  // of the one before.
  function lugarEn(km) {
    var ultimo = null;
    for (var s = 0; s < ruta.lineas.length; s++) {
      var linea = ruta.lineas[s];
      if (!linea.length) continue;
      if (km < linea[0][2]) return ultimo || [linea[0][0], linea[0][1]];
      for (var i = 1; i < linea.length; i++) {
        var a = linea[i - 1], b = linea[i];
        if (km <= b[2]) {
          var tramo = b[2] - a[2];
          var w = tramo > 0 ? (km - a[2]) / tramo : 0;
          return [a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w];
        }
      }
      var fin = linea[linea.length - 1];
      ultimo = [fin[0], fin[1]];
    }
    return ultimo;
  }

  // The positions from km a to km b, a few per kilometre.
  function lugaresEntre(a, b) {
    var puntos = [];
    var pasos = Math.max(8, Math.min(400, Math.round((b - a) * 20)));
    for (var k = 0; k <= pasos; k++) puntos.push(lugarEn(a + (b - a) * k / pasos));
    return puntos.filter(Boolean);
  }

  function lectura(p) {
    var texto = 'km ' + decimal(p.km, 2) + ' · ' + Math.round(p.m) + ' m de altitud';
    if (p.pendiente !== null) texto += ' · pendiente ' + decimal(p.pendiente, 1) + ' %';
    return texto;
  }

  /* ---- The map: the route's own drawings, or Leaflet on the operator's tiles ---- */

  function MapaDibujado(svg) {
    var m = numeros(svg.getAttribute('data-marco'));
    var caja = svg.viewBox.baseVal;
    this.svg = svg;
    this.ancho = caja.width;
    this.alto = caja.height;
    this.aCaja = function (lugar) {
      return [m[1] + (lugar[1] * m[5] - m[3]) * m[0], m[2] + (m[4] - lugar[0] * m[6]) * m[0]];
    };
    this.capa = elemento('g', { 'class': 'capa-lectura', 'pointer-events': 'none' }, svg);
    this.resalte = elemento('polyline', {
      fill: 'none', stroke: '#ffd400', 'stroke-opacity': '0.75', 'stroke-width': '12',
      'stroke-linecap': 'round', 'stroke-linejoin': 'round', visibility: 'hidden'
    }, this.capa);
    this.marca = elemento('circle', {
      r: '7', fill: '#ffffff', stroke: '#111111', 'stroke-width': '3', visibility: 'hidden',
      'class': 'marca-lectura'
    }, this.capa);
  }
  MapaDibujado.prototype.marcar = function (lugar) {
    if (!lugar) {
      this.marca.setAttribute('visibility', 'hidden');
      return;
    }
    var p = this.aCaja(lugar);
    this.marca.setAttribute('cx', p[0]);
    this.marca.setAttribute('cy', p[1]);
    this.marca.setAttribute('visibility', 'visible');
  };
  MapaDibujado.prototype.resaltar = function (lugares) {
    if (!lugares) {
      this.resalte.setAttribute('visibility', 'hidden');
      return;
    }
    var self = this;
    this.resalte.setAttribute('points', lugares.map(function (l) {
      return self.aCaja(l).join(',');
    }).join(' '));
    this.resalte.setAttribute('visibility', 'visible');
  };
  MapaDibujado.prototype.ver = function (vista) {
    var w = this.ancho / vista.z, h = this.alto / vista.z;
    this.svg.setAttribute('viewBox', [vista.fx * this.ancho - w / 2, vista.fy * this.alto - h / 2,
      w, h].join(' '));
  };

  // Zoom and pan over the drawings of every layout at once, in fractions of their size.
  function Movimiento(vista, dibujos, seccion) {
    var estado = { z: 1, fx: 0.5, fy: 0.5 };
    var MAXIMO = 16;
    var punteros = {};
    var inicio = null;

    function aplicar() {
      var medio = 0.5 / estado.z;
      estado.fx = Math.min(1 - medio, Math.max(medio, estado.fx));
      estado.fy = Math.min(1 - medio, Math.max(medio, estado.fy));
      dibujos.forEach(function (d) { d.ver(estado); });
      vista.classList.toggle('acercado', estado.z > 1);
    }
    // Zooms by factor keeping the point at fractions (px, py) of the view where it is.
    function zoom(factor, px, py) {
      var antes = estado.z;
      var z = Math.min(MAXIMO, Math.max(1, antes * factor));
      if (px === undefined) { px = 0.5; py = 0.5; }
      estado.fx += (px - 0.5) * (1 / antes - 1 / z);
      estado.fy += (py - 0.5) * (1 / antes - 1 / z);
      estado.z = z;
      aplicar();
    }
    function mover(dx, dy) { // in fractions of the view
      estado.fx += dx / estado.z;
      estado.fy += dy / estado.z;
      aplicar();
    }
    function entero() {
      estado = { z: 1, fx: 0.5, fy: 0.5 };
      aplicar();
    }
    function fraccion(e) {
      var r = vista.getBoundingClientRect();
      return [(e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height];
    }

    vista.classList.add('mapa-movil');
    vista.setAttribute('tabindex', '0');
    vista.setAttribute('role', 'application');
    vista.setAttribute('aria-label', 'Mapa de la ruta. Las flechas lo mueven; + y − acercan y '
      + 'alejan; 0 lo muestra entero.');
    vista.addEventListener('wheel', function (e) {
      e.preventDefault();
      var f = fraccion(e);
      zoom(e.deltaY < 0 ? 1.25 : 0.8, f[0], f[1]);
    }, { passive: false });
    vista.addEventListener('pointerdown', function (e) {
      punteros[e.pointerId] = fraccion(e);
      inicio = null;
      if (vista.setPointerCapture) vista.setPointerCapture(e.pointerId);
    });
    vista.addEventListener('pointermove', function (e) {
      if (!punteros[e.pointerId]) return;
      var ahora = fraccion(e);
      var ids = Object.keys(punteros);
      if (ids.length === 2) {
        var otro = punteros[ids[0] == e.pointerId ? ids[1] : ids[0]];
        var d = Math.hypot(ahora[0] - otro[0], ahora[1] - otro[1]);
        if (inicio && d > 0) zoom(d / inicio, (ahora[0] + otro[0]) / 2, (ahora[1] + otro[1]) / 2);
        inicio = d;
      } else if (ids.length === 1 && estado.z > 1) {
        var antes = punteros[e.pointerId];
        mover(antes[0] - ahora[0], antes[1] - ahora[1]);
      }
      punteros[e.pointerId] = ahora;
    });
    function soltar(e) {
      delete punteros[e.pointerId];
      inicio = null;
    }
    vista.addEventListener('pointerup', soltar);
    vista.addEventListener('pointercancel', soltar);
    vista.addEventListener('keydown', function (e) {
      var paso = 0.1;
      var acciones = {
        ArrowLeft: function () { mover(-paso, 0); },
        ArrowRight: function () { mover(paso, 0); },
        ArrowUp: function () { mover(0, -paso); },
        ArrowDown: function () { mover(0, paso); },
        '+': function () { zoom(1.5); },
        '=': function () { zoom(1.5); },
        '-': function () { zoom(1 / 1.5); },
        '0': entero,
        Home: entero
      };
      var accion = acciones[e.key];
      if (!accion) return;
      e.preventDefault();
      accion();
    });

    var botones = document.createElement('div');
    botones.className = 'botones-mapa';
    [['+', 'Acercar el mapa', function () { zoom(1.5); }],
     ['−', 'Alejar el mapa', function () { zoom(1 / 1.5); }],
     ['Ver toda la ruta', 'Ver toda la ruta', entero]].forEach(function (b) {
      var boton = document.createElement('button');
      boton.type = 'button';
      boton.textContent = b[0];
      boton.setAttribute('aria-label', b[1]);
      boton.addEventListener('click', b[2]);
      botones.appendChild(boton);
    });
    var figura = seccion.querySelector('figure');
    figura.parentNode.insertBefore(botones, figura.nextSibling);
    this.botones = botones;
  }

  function escapar(texto) {
    var div = document.createElement('div');
    div.textContent = texto;
    return div.innerHTML;
  }

  // The marks' step as the drawing takes it: 1, 2, 5, 10... km, at most 12 marks.
  function pasoDeMarcas(km) {
    var v = km / 13;
    if (!(v > 1)) return 1;
    var potencia = Math.pow(10, Math.floor(Math.log10(v)));
    var e = v / potencia;
    return (e <= 1 ? 1 : e <= 2 ? 2 : e <= 5 ? 5 : 10) * potencia;
  }

  function MapaTeselas(seccion, L) {
    var vista = seccion.querySelector('.mapa-vista');
    var div = document.createElement('div');
    div.className = 'teselas';
    div.id = 'mapa-teselas';
    vista.parentNode.insertBefore(div, vista);
    vista.hidden = true;
    var mapa = L.map(div, { zoomControl: false, attributionControl: false });
    L.control.zoom({ zoomInTitle: 'Acercar', zoomOutTitle: 'Alejar' }).addTo(mapa);
    L.control.attribution({ prefix: false }).addTo(mapa);
    L.control.scale({ imperial: false }).addTo(mapa);
    L.tileLayer(seccion.getAttribute('data-teselas'), {
      attribution: escapar(seccion.getAttribute('data-atribucion') || ''),
      maxZoom: 19
    }).addTo(mapa);
    div.setAttribute('role', 'application');
    div.setAttribute('aria-label', 'Mapa de la ruta sobre el mapa de fondo. Las flechas lo '
      + 'mueven; + y − acercan y alejan.');

    var fijo = { interactive: false, keyboard: false };
    var limites = [];
    ruta.lineas.forEach(function (linea) {
      var lugares = linea.map(function (v) { return [v[0], v[1]]; });
      limites = limites.concat(lugares);
      L.polyline(lugares, { color: '#ffffff', weight: 8, opacity: 0.9, interactive: false })
        .addTo(mapa);
      for (var i = 0; i + 1 < linea.length;) {
        var j = i + 1;
        while (j + 1 < linea.length && linea[j][3] === linea[i][3]) j++;
        var banda = linea[i][3];
        L.polyline(lugares.slice(i, j + 1), {
          color: banda >= 0 ? ruta.colores[banda] : ruta.gris, weight: 4, opacity: 1,
          interactive: false
        }).addTo(mapa);
        i = j;
      }
    });
    mapa.fitBounds(limites, { padding: [16, 16] });

    var paso = pasoDeMarcas(ruta.km);
    for (var k = paso; k < ruta.km; k += paso) {
      var marca = lugarEn(k);
      if (marca) L.circleMarker(marca, { radius: 4, color: '#222222', weight: 1.5,
        fillColor: '#ffffff', fillOpacity: 1, interactive: false }).addTo(mapa);
    }
    for (var f = paso / 2; f < ruta.km; f += paso) {
      var a = lugarEn(Math.max(0, f - ruta.km / 400)), b = lugarEn(Math.min(ruta.km, f + ruta.km / 400));
      var sitio = lugarEn(f);
      if (!a || !b || !sitio) continue;
      var pa = mapa.project(a, 10), pb = mapa.project(b, 10);
      var grados = Math.atan2(pb.y - pa.y, pb.x - pa.x) * 180 / Math.PI;
      L.marker(sitio, Object.assign({
        icon: L.divIcon({
          className: 'flecha-teselas', iconSize: [16, 16], iconAnchor: [8, 8],
          html: '<svg width="16" height="16" viewBox="-8 -8 16 16" aria-hidden="true" '
            + 'style="transform: rotate(' + grados + 'deg)"><path d="M6 0 L-4 -4.5 L-1.5 0 '
            + 'L-4 4.5 Z" fill="#222" stroke="#fff" stroke-width="1.5"/></svg>'
        })
      }, fijo)).addTo(mapa);
    }
    var primera = ruta.lineas[0], ultima = ruta.lineas[ruta.lineas.length - 1];
    L.circleMarker([primera[0][0], primera[0][1]], { radius: 8, color: '#ffffff', weight: 2,
      fillColor: '#1b8a2f', fillOpacity: 1, interactive: false }).addTo(mapa);
    var fin = ultima[ultima.length - 1];
    L.circleMarker([fin[0], fin[1]], { radius: 5, color: '#ffffff', weight: 1.5,
      fillColor: '#c62828', fillOpacity: 1, interactive: false }).addTo(mapa);
    ruta.puntos.forEach(function (p) {
      L.circleMarker([p[0], p[1]], { radius: 5, color: '#ffffff', weight: 1.5,
        fillColor: '#5b2a86', fillOpacity: 1, interactive: false })
        .bindTooltip(escapar(p[3] + ' ' + p[4]), { permanent: true, direction: 'right' })
        .addTo(mapa);
    });

    var resalte = null;
    var marcaLectura = null;
    this.mapa = mapa;
    this.marcar = function (lugar) {
      if (!lugar) {
        if (marcaLectura) marcaLectura.remove();
        marcaLectura = null;
        return;
      }
      if (!marcaLectura) {
        marcaLectura = L.circleMarker(lugar, { radius: 7, color: '#111111', weight: 3,
          fillColor: '#ffffff', fillOpacity: 1, interactive: false,
          className: 'marca-lectura' }).addTo(mapa);
      } else {
        marcaLectura.setLatLng(lugar);
      }
    };
    this.resaltar = function (lugares) {
      if (resalte) resalte.remove();
      resalte = lugares ? L.polyline(lugares, { color: '#ffd400', opacity: 0.75, weight: 12,
        interactive: false }).addTo(mapa) : null;
    };
  }

  var mapas = [];
  var seccionMapa = document.querySelector('section.mapa');
  var conTeselas = seccionMapa && seccionMapa.hasAttribute('data-teselas') && window.L;
  if (conTeselas) {
    try {
      mapas.push(new MapaTeselas(seccionMapa, window.L));
    } catch (e) {
      conTeselas = false; // the route's own drawing stays
    }
  }
  if (!conTeselas && seccionMapa) {
    var dibujos = Array.prototype.map.call(
      seccionMapa.querySelectorAll('svg.mapa-dibujo[data-marco]'),
      function (svg) { return new MapaDibujado(svg); });
    var vista = seccionMapa.querySelector('.mapa-vista');
    if (dibujos.length && vista) {
      new Movimiento(vista, dibujos, seccionMapa);
      mapas = mapas.concat(dibujos);
    }
  }

  /* ---- The profile ---- */

  var perfiles = Array.prototype.map.call(
    document.querySelectorAll('svg.perfil-dibujo[data-ejes]'), function (svg) {
      var e = numeros(svg.getAttribute('data-ejes'));
      var capa = elemento('g', { 'class': 'capa-lectura', 'pointer-events': 'none' }, svg);
      return {
        svg: svg,
        x: function (km) { return e[0] + (km - e[4]) / (e[5] - e[4]) * (e[1] - e[0]); },
        y: function (m) { return e[3] - (m - e[6]) / (e[7] - e[6]) * (e[3] - e[2]); },
        km: function (x) { return e[4] + (x - e[0]) / (e[1] - e[0]) * (e[5] - e[4]); },
        arriba: e[2],
        abajo: e[3],
        resalte: elemento('rect', { fill: '#ffd400', 'fill-opacity': '0.35', stroke: '#8e3b12',
          'stroke-width': '1.5', visibility: 'hidden' }, capa),
        linea: elemento('line', { stroke: '#111111', 'stroke-width': '1.5',
          visibility: 'hidden' }, capa),
        punto: elemento('circle', { r: '4.5', fill: '#ffffff', stroke: '#111111',
          'stroke-width': '2', visibility: 'hidden' }, capa)
      };
    });

  var salida = null, deslizador = null;
  var figuraPerfil = document.querySelector('section.perfil figure');
  if (perfiles.length && figuraPerfil && ruta.perfil.length) {
    salida = document.createElement('p');
    salida.className = 'lectura';
    salida.setAttribute('role', 'status');
    salida.textContent = 'Señale el perfil para leer la distancia, la altitud y la pendiente.';
    var etiqueta = document.createElement('label');
    etiqueta.className = 'recorrer-etiqueta';
    etiqueta.htmlFor = 'recorrer-perfil';
    etiqueta.textContent = 'Recorrer el perfil';
    deslizador = document.createElement('input');
    deslizador.type = 'range';
    deslizador.id = 'recorrer-perfil';
    deslizador.className = 'recorrer';
    deslizador.min = '0';
    deslizador.max = String(ruta.km);
    deslizador.step = String(Math.max(0.01, ruta.km / 1000));
    deslizador.value = '0';
    figuraPerfil.parentNode.insertBefore(deslizador, figuraPerfil.nextSibling);
    figuraPerfil.parentNode.insertBefore(etiqueta, deslizador);
    figuraPerfil.parentNode.insertBefore(salida, etiqueta);
    deslizador.addEventListener('input', function () { mostrar(Number(deslizador.value), true); });
  }

  function mostrar(km, desdeDeslizador) {
    km = Math.min(ruta.km, Math.max(0, km));
    var p = perfilEn(km);
    if (!p) return;
    perfiles.forEach(function (g) {
      var x = g.x(km), y = g.y(p.m);
      g.linea.setAttribute('x1', x);
      g.linea.setAttribute('x2', x);
      g.linea.setAttribute('y1', g.arriba);
      g.linea.setAttribute('y2', g.abajo);
      g.punto.setAttribute('cx', x);
      g.punto.setAttribute('cy', y);
      g.linea.setAttribute('visibility', 'visible');
      g.punto.setAttribute('visibility', 'visible');
    });
    var texto = lectura(p);
    if (salida) salida.textContent = texto;
    if (deslizador) {
      if (!desdeDeslizador) deslizador.value = String(km);
      deslizador.setAttribute('aria-valuetext', texto);
    }
    var lugar = lugarEn(km);
    mapas.forEach(function (m) { m.marcar(lugar); });
  }

  perfiles.forEach(function (g) {
    g.svg.style.touchAction = 'pan-y';
    function senalar(e) {
      var r = g.svg.getBoundingClientRect();
      var caja = g.svg.viewBox.baseVal;
      mostrar(g.km((e.clientX - r.left) / r.width * caja.width));
    }
    g.svg.addEventListener('pointermove', senalar);
    g.svg.addEventListener('pointerdown', senalar);
  });

  /* ---- A climb's row shown on the profile and the map ---- */

  var filas = document.querySelectorAll('.subidas tbody tr');
  var fija = null;
  function resaltar(i) {
    var subida = i === null ? null : ruta.subidas[i];
    perfiles.forEach(function (g) {
      if (!subida) {
        g.resalte.setAttribute('visibility', 'hidden');
        return;
      }
      var a = g.x(subida[0]), b = g.x(subida[1]);
      g.resalte.setAttribute('x', a);
      g.resalte.setAttribute('width', Math.max(1, b - a));
      g.resalte.setAttribute('y', g.arriba);
      g.resalte.setAttribute('height', g.abajo - g.arriba);
      g.resalte.setAttribute('visibility', 'visible');
    });
    var lugares = subida ? lugaresEntre(subida[0], subida[1]) : null;
    mapas.forEach(function (m) { m.resaltar(lugares); });
    Array.prototype.forEach.call(filas, function (f, k) {
      f.classList.toggle('resaltada', k === i);
    });
  }
  Array.prototype.forEach.call(filas, function (fila, i) {
    if (!ruta.subidas[i]) return;
    fila.setAttribute('tabindex', '0');
    fila.addEventListener('mouseenter', function () { resaltar(i); });
    fila.addEventListener('mouseleave', function () { resaltar(fija); });
    fila.addEventListener('focus', function () { resaltar(i); });
    fila.addEventListener('blur', function () { resaltar(fija); });
    fila.addEventListener('click', function () {
      fija = fija === i ? null : i;
      resaltar(fija === null ? i : fija);
    });
  });
})();
