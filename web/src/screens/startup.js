// Inside the desktop shell on Android the page must not pinch-zoom; elsewhere the
// viewport stays as the page declares it.
export function lockAndroidZoom(inShell, userAgent = navigator.userAgent, doc = document) {
  if (!inShell || !/android/i.test(userAgent)) return
  const viewport = doc.querySelector('meta[name="viewport"]')
  if (viewport) viewport.content += ', maximum-scale=1, user-scalable=no'
  doc.documentElement.style.touchAction = 'pan-x pan-y'
  doc.body.style.touchAction = 'pan-x pan-y'
}
