// The real store and timeline on a bare page, for the browser tests: signs in
// with the account named in the address and opens the conversation given there.
import { createApp, h, reactive } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import '../../src/appearance/index.css'
import MessageTimeline from '../../src/timeline/MessageTimeline.vue'
import { useMessenger } from '../../src/store/index.js'
import { warmFonts } from '../../src/screens/fontWarmup.js'

const query = new URLSearchParams(location.search)
const vm = reactive(useMessenger())
window.vm = vm

// The store's reaction operation belongs to the message actions, which are not
// part of this page's store yet; the page sends the same request meanwhile.
vm.toggleMessageReaction ??= async (message, emoji) => {
  const data = await vm.pollRequest('toggle_message_reaction', { message_id: message.id, emoji })
  const shown = vm.messages.find((entry) => entry.id === message.id)
  if (shown && data?.conversation_id === vm.selected?.id) shown.reactions = data.reactions ?? []
}

// Resolves once the rows of every shown message are painted: the frame after
// they are in place has run, and a task after it (the benchmark's plain list
// ends at the same point).
const rowsPainted = () =>
  new Promise((resolve) => {
    const check = () =>
      !vm.historyLoading && document.querySelectorAll('.message-row').length >= vm.messages.length
        ? requestAnimationFrame(() => setTimeout(resolve))
        : requestAnimationFrame(check)
    check()
  })

// Pages back to the start of the history (the benchmark scrolls through all of it).
window.loadAll = async () => {
  while (vm.hasOlder) await vm.loadOlder()
  await rowsPainted()
  return vm.messages.length
}

async function start() {
  Object.assign(vm, {
    endpoint: query.get('endpoint'),
    email: query.get('email'),
    password: query.get('password'),
  })
  await vm.connect()
  await vm.authenticate('login')
  window.openConversation = async (id) => {
    const record = vm.conversations.find((entry) => String(entry.id) === String(id))
    vm.section = record.kind
    await vm.selectConversation(record)
    await rowsPainted()
    return vm.messages.length
  }
  window.closeConversation = () => vm.closeConversation()
  if (query.get('conversation')) await window.openConversation(query.get('conversation'))
  // The client looks its fonts up at idle time after starting (see MessengerApp): a
  // conversation is opened on a page that has done that.
  await warmFonts()
  window.ready = true
}

createApp({
  mounted: () => vm.mount?.(),
  render: () =>
    h('section', { class: 'chat-panel', style: 'flex: 1 1 auto; min-height: 0' }, [
      vm.selected ? h(MessageTimeline, { vm }) : h('p', 'Нет чата'),
    ]),
})
  .use(ElementPlus)
  .mount('#app')
start()
