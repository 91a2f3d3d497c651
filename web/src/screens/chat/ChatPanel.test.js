// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import ChatPanel from './ChatPanel.vue'

let wrapper
afterEach(() => wrapper?.unmount())

const spies = ['goBack', 'decideContactRequest', 'openMember', 'pickCommand', 'navigatePin']
function panel(members, { mobile = false } = {}) {
  const vm = viewStore({ mobile, spy: spies, ...members })
  wrapper = mount(ChatPanel, {
    props: { vm, goBack: vm.goBack },
    global: { plugins: [ElementPlus] },
    slots: {
      timeline: '<div class="timeline-stand-in" />',
      composer: '<div class="composer-stand-in" />',
      pins: '<div class="pins-stand-in" />',
    },
  })
  return vm
}

const weather = { id: 21, kind: 'direct', name: 'Погода', contact_id: 9, managed_bot: true }
const dialogBot = (extra = {}) => ({
  chat: 21,
  enabled: true,
  blocked: false,
  tag: '@weather',
  commands: [],
  ...extra,
})
const commands = [
  { command: '/forecast', description: 'Прогноз' },
  { command: '/help', description: 'Помощь' },
]

describe('chat panel', () => {
  it('with nothing open shows "Выберите чат" and the section prompt', () => {
    panel({ section: 'group' })
    expect(wrapper.get('.chat-header').text()).toBe('Выберите чат')
    expect(wrapper.get('.no-chat-selected h2').text()).toBe('Выберите группу для общения')
  })

  it('shows a request on a handheld screen with a back button and no composer or footer', async () => {
    const vm = panel(
      { section: 'requests', selectedRequest: { id: 1, sender_id: 4, name: 'Вера', body: '' } },
      { mobile: true },
    )
    expect(wrapper.get('.request-chat-header').text()).toContain('Запрос на добавление в контакты')
    await wrapper.get('.mobile-menu-button').trigger('click')
    expect(vm.goBack).toHaveBeenCalled()
    expect(wrapper.get('.contact-request-message p').text()).toBe('Запрос на переписку')
    expect(wrapper.find('.composer-stand-in').exists()).toBe(false)
    expect(wrapper.find('.channel-readonly').exists()).toBe(false)
    await wrapper.findAll('.contact-request-view-actions button')[1].trigger('click')
    expect(vm.decideContactRequest).toHaveBeenCalledWith(vm.selectedRequest, 'block')
  })

  it('has a "←" button and no footer for a tag view', () => {
    panel({ section: 'feed', selected: { id: 'tag:x', kind: 'tag', name: '#x' } })
    expect(wrapper.get('.chat-header button[aria-label="Назад"]').text()).toBe('←')
    expect(wrapper.get('.chat-header-copy span').text()).toBe('Публикации по тегу')
    expect(wrapper.find('.channel-readonly').exists()).toBe(false)
  })

  it('opens the details page, not the member profile, from a bot chat header', async () => {
    const vm = panel({
      section: 'contacts',
      selected: weather,
      contacts: [{ id: 9, name: 'Погода', managed_bot: true, email: '@weather' }],
    })
    await wrapper.get('.chat-header-details-trigger').trigger('click')
    expect(vm.detailsOpen).toBe(true)
    expect(vm.openMember).not.toHaveBeenCalled()
  })

  it('opens the member profile from a person chat header', async () => {
    const vm = panel({
      section: 'contacts',
      selected: { ...weather, managed_bot: false },
      contacts: [{ id: 9, name: 'Погода' }],
    })
    await wrapper.get('.chat-header-details-trigger').trigger('click')
    expect(vm.openMember).toHaveBeenCalledWith(9)
  })

  it('lists bot commands by the draft and all of them from the menu button', async () => {
    const vm = panel({
      section: 'contacts',
      selected: weather,
      dialogBot: dialogBot(),
      chatCommands: commands,
    })
    const listed = () => wrapper.findAll('.bot-command-list button').map((b) => b.text())
    expect(listed()).toEqual([])
    vm.draft = '/'
    await wrapper.vm.$nextTick()
    expect(listed()).toEqual(['/forecast — Прогноз', '/help — Помощь'])
    vm.draft = '/he'
    await wrapper.vm.$nextTick()
    expect(listed()).toEqual(['/help — Помощь'])
    await wrapper.get('.bot-options > .el-button').trigger('click')
    expect(listed()).toHaveLength(2)
    await wrapper.findAll('.bot-command-list button')[0].trigger('click')
    expect(vm.pickCommand).toHaveBeenCalledWith('/forecast')
  })

  it.each([
    ['blocked', { blocked: true }, 'Разблокировать'],
    ['disabled with messages', { enabled: false }, 'Запустить'],
  ])('offers the main bot control of a %s bot', (_name, state, text) => {
    panel({
      section: 'contacts',
      selected: weather,
      dialogBot: dialogBot(state),
      messages: [{ id: 1, body: 'x' }],
    })
    expect(wrapper.get('.bot-controls').text()).toContain(text)
    // Nothing can be posted: no composer, and no footer beside the bot controls.
    expect(wrapper.find('.composer-stand-in').exists()).toBe(false)
    expect(wrapper.find('.channel-readonly').exists()).toBe(false)
  })

  it('hides the timeline, bot controls, commands and composer while the pins page is open', async () => {
    const vm = panel({
      section: 'contacts',
      selected: weather,
      dialogBot: dialogBot(),
      chatCommands: commands,
    })
    expect(wrapper.find('.composer-stand-in').exists()).toBe(true)
    vm.pinsOpen = true
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.pins-stand-in').exists()).toBe(true)
    expect(wrapper.get('.timeline-slot').attributes('style')).toContain('display: none')
    expect(wrapper.find('.bot-controls').exists()).toBe(false)
    expect(wrapper.find('.bot-options').exists()).toBe(false)
    expect(wrapper.find('.composer-stand-in').exists()).toBe(false)
  })

  it('shows the read-only notice in a channel of someone else', () => {
    panel({
      section: 'channel',
      userId: 7,
      selected: { id: 3, kind: 'channel', name: 'Новости', owner_id: 1, joined: true },
    })
    expect(wrapper.get('.channel-readonly').text()).toBe(
      'Публиковать сообщения может только создатель канала',
    )
    expect(wrapper.find('.composer-stand-in').exists()).toBe(false)
  })

  it('shows a name from the server as text only', () => {
    panel({
      section: 'group',
      selected: { id: 4, kind: 'group', name: '<img src=x onerror=alert(1)>', joined: true },
    })
    expect(wrapper.get('.chat-header-copy strong').text()).toBe('<img src=x onerror=alert(1)>')
    expect(wrapper.find('.chat-header-copy img').exists()).toBe(false)
  })
})
