// What a message shows: attachments, text, link card. A functional component:
// it holds no state of its own, and every timeline row draws one.
import { h } from 'vue'
import MessageText from '../markup/MessageText.vue'
import LinkCard from './LinkCard.vue'
import MessageAttachments from './MessageAttachments.vue'
import { messageAttachments } from './attachments.js'

export default function MessageContent({ message, vm }) {
  const attachments = messageAttachments(message)
  const body = typeof message.body === 'string' ? message.body : ''
  const card = message.link_preview
  return [
    attachments.length ? h(MessageAttachments, { vm, attachments }) : null,
    body
      ? h(MessageText, { body, onNavigate: (kind, value) => vm.openMessageLink?.(kind, value) })
      : null,
    card && typeof card === 'object' ? h(LinkCard, { card }) : null,
  ]
}

MessageContent.props = {
  message: { type: Object, required: true },
  vm: { type: Object, required: true },
}
