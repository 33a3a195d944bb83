Placeholder: the plugin file of the outside automation server goes here.
