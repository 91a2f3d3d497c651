// The reference for the sidebar: sign in over the same socket, ask for the contacts and
// paint their names as a plain list. The bench reads the marks it leaves on `window`.
const params = new URLSearchParams(location.search)
const socket = new WebSocket(params.get('ws'))
const send = (frame) => socket.send(JSON.stringify(frame))
let token = ''

socket.onopen = () =>
  send({
    token: '',
    email: params.get('email'),
    password: params.get('password'),
    name: '',
    id: 'r-1',
    type: 'login',
  })
socket.onmessage = (message) => {
  const frame = JSON.parse(message.data)
  if (frame.id === 'r-1') {
    window.signInReplyAt = performance.now()
    token = frame.token
    send({ token, id: 'r-2', type: 'contacts' })
  } else if (frame.id === 'r-2') {
    const list = document.getElementById('app')
    for (const contact of frame.data) {
      const item = document.createElement('li')
      item.textContent = contact.name
      list.append(item)
    }
    requestAnimationFrame(() => setTimeout(() => (window.listPaintedAt = performance.now())))
  }
}
