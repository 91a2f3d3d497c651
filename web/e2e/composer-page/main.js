// The real store and composer on a bare page, for the browser tests: signs in
// with the account named in the address and opens the conversation given there.
import { createApp, h, reactive } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import MessageComposer from '../../src/composer/MessageComposer.vue'
import { useMessenger } from '../../src/store/index.js'

const query = new URLSearchParams(location.search)
const vm = reactive(useMessenger())
window.vm = vm

async function start() {
  Object.assign(vm, {
    endpoint: query.get('endpoint'),
    email: query.get('email'),
    password: query.get('password'),
  })
  await vm.connect()
  await vm.authenticate('login')
  window.openConversation = (id) => {
    vm.selected = vm.conversations.find((entry) => String(entry.id) === String(id)) ?? null
    vm.messages = []
  }
  window.openConversation(query.get('conversation'))
  window.ready = true
}

createApp({
  mounted: () => vm.mount?.(),
  render: () => (vm.selected ? h(MessageComposer, { vm }) : h('p', 'Нет чата')),
})
  .use(ElementPlus)
  .mount('#app')
start()
