// Built for Node and run at build time: the sign-in screen in the state the app
// shows it first, rendered by the real components with the whole kit.
import { createSSRApp, h } from 'vue'
import { renderToString } from 'vue/server-renderer'
import ElementPlus, { ID_INJECTION_KEY, ZINDEX_INJECTION_KEY } from 'element-plus'
import ConnectScreen from '../../src/screens/connect/ConnectScreen.vue'
import { prerenderedMark } from '../../src/screens/connect/prerendered.js'
import { initialState } from '../../src/store/state.js'

export async function renderStartScreen() {
  // No saved data; the address is filled in by the page (it depends on the host).
  const vm = initialState({ getItem: () => null }, { hostname: '' })
  vm.endpoint = ''
  // The same root element as MessengerApp's template.
  const app = createSSRApp({
    render: () =>
      h('main', { class: 'app-shell', [prerenderedMark]: '' }, h(ConnectScreen, { vm })),
  })
  app.use(ElementPlus)
  app.provide(ID_INJECTION_KEY, { prefix: 0, current: 0 })
  app.provide(ZINDEX_INJECTION_KEY, { current: 0 })
  return renderToString(app, {})
}
