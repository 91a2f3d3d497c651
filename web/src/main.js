import { createApp } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './appearance/index.css'
import App from './App.vue'
import { lockAndroidZoom } from './screens/startup.js'

// The desktop shell injects its bridge before any page script runs.
lockAndroidZoom('__QUILLET_BRIDGE__' in globalThis)
createApp(App).use(ElementPlus).mount('#app')
