// The reference for the first paint: a page with one line of text, built the same way.
document.getElementById('app').textContent = 'Kвиллет'
